/* A stand-in for the real companion program, for the demo: it greets from
   the folder it was started in and exits. */
#include <windows.h>

static void writeUtf8(HANDLE out, const wchar_t* text) {
  DWORD mode, written;
  if (GetConsoleMode(out, &mode)) {
    WriteConsoleW(out, text, (DWORD)lstrlenW(text), &written, NULL);
    return;
  }
  char bytes[4096];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL,
                              NULL);
  if (n > 1) WriteFile(out, bytes, (DWORD)(n - 1), &written, NULL);
}

int main(void) {
  wchar_t folder[1024];
  wchar_t line[1200];
  if (!GetCurrentDirectoryW(1024, folder)) folder[0] = 0;
  wsprintfW(line, L"corvane-desk (demo): hello, running in %s\n", folder);
  writeUtf8(GetStdHandle(STD_OUTPUT_HANDLE), line);
  return 0;
}
