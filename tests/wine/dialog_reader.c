/* Reads back the dialog a program shows, for tests of what a user sees:
 *
 *   dialog_reader.exe TITLE TIMEOUT_MS
 *
 * Waits up to TIMEOUT_MS for a top-level dialog window titled TITLE. When one
 * appears it writes as UTF-8 lines to standard output "title=...", one
 * "text=..." for each line of the dialog's message (from its static text
 * control), "console=1" or "console=0" for whether the process showing the
 * dialog is attached to a console, and "end"; then it waits for a line on
 * standard input and presses the dialog's OK button, as a user closing it
 * would. Exit status 0 after pressing it, 3 when no such window appeared in
 * time, 120 for a usage error.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* The control id Windows gives a message box's text. */
enum { kMessageTextId = 0xFFFF };

static void writeUtf8Line(const char* key, const wchar_t* value) {
  char bytes[8192];
  const int length = WideCharToMultiByte(CP_UTF8, 0, value, -1, bytes,
                                         (int)sizeof bytes, NULL, NULL);
  printf("%s=%s\n", key, length > 0 ? bytes : "");
  fflush(stdout);
}

/* Writes each line of `text` as a "text=" line. */
static void writeTextLines(wchar_t* text) {
  for (wchar_t* line = text;;) {
    wchar_t* end = wcschr(line, L'\n');
    if (end != NULL) *end = L'\0';
    writeUtf8Line("text", line);
    if (end == NULL) return;
    line = end + 1;
  }
}

/* Whether process `id` has a console: this process, which has none, can
 * attach to it only then. */
static int hasConsole(DWORD id) {
  FreeConsole();
  if (!AttachConsole(id)) return 0;
  FreeConsole();
  return 1;
}

static HWND waitForDialog(const wchar_t* title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    /* #32770 is the window class of dialogs, message boxes among them. */
    HWND window = FindWindowW(L"#32770", title);
    if (window != NULL) return window;
    if (GetTickCount() - start > timeoutMs) return NULL;
    Sleep(50);
  }
}

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY); /* "\n", not "\r\n" */
  if (argc != 3) {
    fprintf(stderr, "usage: dialog_reader.exe TITLE TIMEOUT_MS\n");
    return 120;
  }
  HWND dialog = waitForDialog(argv[1], (DWORD)wcstoul(argv[2], NULL, 10));
  if (dialog == NULL) {
    printf("no window\n");
    return 3;
  }
  wchar_t title[512];
  wchar_t text[4096];
  GetWindowTextW(dialog, title, 512);
  if (!GetDlgItemTextW(dialog, kMessageTextId, text, 4096)) text[0] = L'\0';
  DWORD owner = 0;
  GetWindowThreadProcessId(dialog, &owner);
  writeUtf8Line("title", title);
  writeTextLines(text);
  printf("console=%d\nend\n", hasConsole(owner));
  fflush(stdout);

  char line[16];
  fgets(line, sizeof line, stdin); /* the test says when to close it */
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               (LPARAM)GetDlgItem(dialog, IDOK));
  return 0;
}
