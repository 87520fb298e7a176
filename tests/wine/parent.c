/* A test parent that starts a program from inside Windows, for what a shell
 * outside Wine cannot arrange:
 *
 *   parent.exe [--env NAME=VALUE]... [--unset NAME]... [--inherit-file PATH]
 *              [--console new|detached] [--output nul|console-write-only]
 *              [--station NAME | --desktop NAME] -- PROGRAM [ARGUMENT]...
 *
 * --env sets a variable for the program (Wine replaces APPDATA and a few
 * others for programs started from Linux, so they must be set in here).
 * --unset removes one. --inherit-file opens PATH as an inheritable handle and
 * exports its value as PROBE_HANDLE and the path as PROBE_HANDLE_PATH, so a
 * probe further down can tell whether that very handle reached it.
 * The program is started with bInheritHandles=TRUE and this process's own
 * standard handles; the parent waits for it and exits with its status.
 * --console new starts it instead in a console of its own (as Windows does
 * for a console program that a windowed one starts), with that console's
 * handles; --console detached starts it with no console and no standard
 * handles at all (as a console program whose manifest asks to be detached).
 * --output gives it standard output and error of another kind: the null
 * device (a caller discarding the output), or this process's console opened
 * for writing only (CONOUT$ without read access). --station starts it on
 * the Default desktop of a new window station NAME, which, unlike WinSta0,
 * shows no windows to a user (a service's, or a scheduled task's that runs
 * whether the user is logged on or not). --desktop starts it on a new
 * desktop NAME of the user's own station, WinSta0: the station is visible,
 * but the desktop takes no input, for nothing switches to it.
 * Exit status 120 means the parent itself failed (bad usage or start).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

enum { kParentFailed = 120 };

static void failWith(const char* what) {
  fprintf(stderr, "parent: %s (error %lu)\n", what, GetLastError());
  ExitProcess(kParentFailed);
}

typedef struct {
  wchar_t* text;
  size_t size;
  size_t capacity;
} WideBuffer;

static void appendWide(WideBuffer* buffer, const wchar_t* text, size_t count) {
  if (buffer->size + count + 1 > buffer->capacity) {
    size_t capacity = buffer->capacity ? buffer->capacity : 256;
    while (buffer->size + count + 1 > capacity) capacity *= 2;
    wchar_t* grown = realloc(buffer->text, capacity * sizeof(wchar_t));
    if (!grown) failWith("out of memory");
    buffer->text = grown;
    buffer->capacity = capacity;
  }
  memcpy(buffer->text + buffer->size, text, count * sizeof(wchar_t));
  buffer->size += count;
  buffer->text[buffer->size] = L'\0';
}

static void appendRepeated(WideBuffer* buffer, wchar_t c, size_t count) {
  for (size_t i = 0; i < count; ++i) appendWide(buffer, &c, 1);
}

/* Appends `argument` quoted so that the usual Windows splitting gives it back
 * unchanged: backslashes are doubled only before a quote or the closing quote.
 */
static void appendQuotedArgument(WideBuffer* buffer, const wchar_t* argument) {
  if (argument[0] != L'\0' && wcspbrk(argument, L" \t\n\v\"") == NULL) {
    appendWide(buffer, argument, wcslen(argument));
    return;
  }
  appendWide(buffer, L"\"", 1);
  size_t backslashes = 0;
  for (const wchar_t* p = argument; *p; ++p) {
    if (*p == L'\\') {
      ++backslashes;
      continue;
    }
    if (*p == L'"') {
      appendRepeated(buffer, L'\\', backslashes * 2 + 1);
    } else {
      appendRepeated(buffer, L'\\', backslashes);
    }
    backslashes = 0;
    appendWide(buffer, p, 1);
  }
  appendRepeated(buffer, L'\\', backslashes * 2);
  appendWide(buffer, L"\"", 1);
}

static void setVariable(const wchar_t* assignment) {
  const wchar_t* equals = wcschr(assignment, L'=');
  if (equals == NULL || equals == assignment)
    failWith("--env needs NAME=VALUE");
  size_t nameLength = (size_t)(equals - assignment);
  wchar_t* name = malloc((nameLength + 1) * sizeof(wchar_t));
  if (!name) failWith("out of memory");
  memcpy(name, assignment, nameLength * sizeof(wchar_t));
  name[nameLength] = L'\0';
  if (!SetEnvironmentVariableW(name, equals + 1))
    failWith("SetEnvironmentVariableW");
  free(name);
}

static void openInheritableFile(const wchar_t* path) {
  SECURITY_ATTRIBUTES security = {sizeof security, NULL, TRUE};
  HANDLE file =
      CreateFileW(path, GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &security, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) failWith("CreateFileW for --inherit-file");
  wchar_t value[32];
  swprintf(value, 32, L"%llu", (unsigned long long)(ULONG_PTR)file);
  if (!SetEnvironmentVariableW(L"PROBE_HANDLE", value) ||
      !SetEnvironmentVariableW(L"PROBE_HANDLE_PATH", path)) {
    failWith("SetEnvironmentVariableW");
  }
}

/* How the program gets its console: 0 (this one), CREATE_NEW_CONSOLE or
 * DETACHED_PROCESS. */
static DWORD consoleFlag = 0;

static void chooseConsole(const wchar_t* mode) {
  if (wcscmp(mode, L"new") == 0) {
    consoleFlag = CREATE_NEW_CONSOLE;
  } else if (wcscmp(mode, L"detached") == 0) {
    consoleFlag = DETACHED_PROCESS;
  } else {
    failWith("--console needs new or detached");
  }
}

/* Standard output and error for the program when --output asks for them. */
static HANDLE outputHandle = NULL;

static void chooseOutput(const wchar_t* kind) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  const wchar_t* name = NULL;
  if (wcscmp(kind, L"nul") == 0) {
    name = L"NUL";
  } else if (wcscmp(kind, L"console-write-only") == 0) {
    name = L"CONOUT$";
  } else {
    failWith("--output needs nul or console-write-only");
  }
  outputHandle =
      CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, NULL);
  if (outputHandle == INVALID_HANDLE_VALUE)
    failWith("CreateFileW for --output");
}

/* The desktop the program starts on; NULL for this process's own. */
static wchar_t* desktopName = NULL;

static void makeStation(const wchar_t* name) {
  HWINSTA own = GetProcessWindowStation();
  HWINSTA station = CreateWindowStationW(name, 0, WINSTA_ALL_ACCESS, NULL);
  if (station == NULL) failWith("CreateWindowStationW");
  /* A desktop is made in the station this process is connected to. */
  if (!SetProcessWindowStation(station)) failWith("SetProcessWindowStation");
  if (CreateDesktopW(L"Default", NULL, NULL, 0, GENERIC_ALL, NULL) == NULL) {
    failWith("CreateDesktopW");
  }
  SetProcessWindowStation(own);
  const size_t size = wcslen(name) + sizeof "\\Default";
  desktopName = malloc(size * sizeof(wchar_t));
  if (!desktopName) failWith("out of memory");
  swprintf(desktopName, size, L"%ls\\Default", name);
}

static void makeDesktop(const wchar_t* name) {
  /* Made in this process's station, WinSta0; kept open while the program
   * runs, for a desktop goes when its last handle does. */
  if (CreateDesktopW(name, NULL, NULL, 0, GENERIC_ALL, NULL) == NULL) {
    failWith("CreateDesktopW");
  }
  const size_t size = wcslen(name) + sizeof "WinSta0\\";
  desktopName = malloc(size * sizeof(wchar_t));
  if (!desktopName) failWith("out of memory");
  swprintf(desktopName, size, L"WinSta0\\%ls", name);
}

static HANDLE inheritableStdHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != NULL && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

/* Handles the options; returns the index of the program argument. */
static int applyOptions(int argc, wchar_t** argv) {
  int i = 1;
  for (; i < argc; ++i) {
    if (wcscmp(argv[i], L"--") == 0) return i + 1;
    if (i + 1 >= argc) failWith("option without value");
    if (wcscmp(argv[i], L"--env") == 0) {
      setVariable(argv[++i]);
    } else if (wcscmp(argv[i], L"--unset") == 0) {
      SetEnvironmentVariableW(argv[++i], NULL);
    } else if (wcscmp(argv[i], L"--inherit-file") == 0) {
      openInheritableFile(argv[++i]);
    } else if (wcscmp(argv[i], L"--console") == 0) {
      chooseConsole(argv[++i]);
    } else if (wcscmp(argv[i], L"--output") == 0) {
      chooseOutput(argv[++i]);
    } else if (wcscmp(argv[i], L"--station") == 0) {
      makeStation(argv[++i]);
    } else if (wcscmp(argv[i], L"--desktop") == 0) {
      makeDesktop(argv[++i]);
    } else {
      failWith("unknown option");
    }
  }
  failWith("missing -- before the program");
  return argc;
}

int wmain(int argc, wchar_t** argv) {
  int first = applyOptions(argc, argv);
  if (first >= argc) failWith("no program after --");

  WideBuffer commandLine = {0};
  for (int i = first; i < argc; ++i) {
    if (i > first) appendWide(&commandLine, L" ", 1);
    appendQuotedArgument(&commandLine, argv[i]);
  }

  STARTUPINFOW startup = {0};
  startup.cb = sizeof startup;
  if (consoleFlag != CREATE_NEW_CONSOLE) {
    /* Detached, all three stay NULL: the program has no standard handles. */
    startup.dwFlags = STARTF_USESTDHANDLES;
  }
  if (consoleFlag == 0) {
    startup.hStdInput = inheritableStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritableStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritableStdHandle(STD_ERROR_HANDLE);
  }
  if (outputHandle != NULL) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outputHandle;
    startup.hStdError = outputHandle;
  }
  startup.lpDesktop = desktopName;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(argv[first], commandLine.text, NULL, NULL, TRUE,
                      consoleFlag, NULL, NULL, &startup, &process)) {
    failWith("CreateProcessW");
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kParentFailed;
  if (!GetExitCodeProcess(process.hProcess, &status))
    failWith("GetExitCodeProcess");
  return (int)status;
}
