/* A stand-in companion for the end-to-end tests: copied into a test folder as
 * "corvane-desk.exe", it records what the launcher handed it and nothing else.
 *
 * Report (UTF-8, one key=value per line) goes to the file named by
 * PROBE_REPORT, else to probe-report.txt in the working folder. It is written
 * to a side file and renamed into place, so a reader that sees the file sees
 * all of it:
 *   pid           this process's id
 *   cwd           GetCurrentDirectoryW
 *   cmdline       GetCommandLineW
 *   stdin_type    char, pipe, disk, none or unknown
 *   stdin_null    1 when standard input is the null device: a character device
 *                 that is not a console and reads 0 bytes at once
 *   env_set, env  whether PROBE_ENV is set, and its value
 *   handle_valid  1 when the handle value in PROBE_HANDLE is open here
 *   handle_same   1 when that handle is the file named by PROBE_HANDLE_PATH,
 *                 i.e. the very handle the test parent made inheritable
 *   end           always 1, last line of the first write
 * With PROBE_WAIT_MS set it then sleeps that long and appends "finished=1".
 * It writes "probe stdout pid=N" to standard output and "probe stderr pid=N"
 * to standard error before the report, so both are out once the report is.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

typedef struct {
  char* data;
  size_t size;
  size_t capacity;
} Buffer;

static void appendBytes(Buffer* buffer, const char* bytes, size_t count) {
  if (buffer->size + count + 1 > buffer->capacity) {
    size_t capacity = buffer->capacity ? buffer->capacity : 1024;
    while (buffer->size + count + 1 > capacity) capacity *= 2;
    char* grown = realloc(buffer->data, capacity);
    if (!grown) ExitProcess(3);
    buffer->data = grown;
    buffer->capacity = capacity;
  }
  memcpy(buffer->data + buffer->size, bytes, count);
  buffer->size += count;
  buffer->data[buffer->size] = '\0';
}

static void appendText(Buffer* buffer, const char* text) {
  appendBytes(buffer, text, strlen(text));
}

/* Appends `wide` as UTF-8; unpaired surrogates become U+FFFD. */
static void appendWide(Buffer* buffer, const wchar_t* wide) {
  int length = (int)wcslen(wide);
  if (length == 0) return;
  int needed =
      WideCharToMultiByte(CP_UTF8, 0, wide, length, NULL, 0, NULL, NULL);
  char* bytes = malloc((size_t)needed);
  if (!bytes) ExitProcess(3);
  WideCharToMultiByte(CP_UTF8, 0, wide, length, bytes, needed, NULL, NULL);
  appendBytes(buffer, bytes, (size_t)needed);
  free(bytes);
}

static void appendLine(Buffer* buffer, const char* key, const char* value) {
  appendText(buffer, key);
  appendText(buffer, "=");
  appendText(buffer, value);
  appendText(buffer, "\n");
}

static void appendWideLine(Buffer* buffer, const char* key,
                           const wchar_t* value) {
  appendText(buffer, key);
  appendText(buffer, "=");
  appendWide(buffer, value);
  appendText(buffer, "\n");
}

/* The value of environment variable `name`, or NULL when it is unset. The
 * caller frees it. */
static wchar_t* environmentValue(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, NULL, 0);
  if (size == 0) return NULL;
  wchar_t* value = malloc(size * sizeof(wchar_t));
  if (!value) ExitProcess(3);
  DWORD written = GetEnvironmentVariableW(name, value, size);
  if (written >= size) written = 0;
  value[written] = L'\0';
  return value;
}

static wchar_t* currentDirectory(void) {
  DWORD size = GetCurrentDirectoryW(0, NULL);
  wchar_t* value = malloc((size + 1) * sizeof(wchar_t));
  if (!value) ExitProcess(3);
  DWORD written = GetCurrentDirectoryW(size + 1, value);
  if (written > size) written = 0;
  value[written] = L'\0';
  return value;
}

static const char* fileTypeName(HANDLE handle) {
  if (handle == NULL || handle == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_DISK:
      return "disk";
    default:
      return "unknown";
  }
}

/* The null device is a character device without console mode whose read
 * returns at once with no data. A console or a pipe is never read here, so
 * the probe cannot block on its input. */
static int standardInputIsNull(HANDLE input) {
  if (input == NULL || input == INVALID_HANDLE_VALUE) return 0;
  if (GetFileType(input) != FILE_TYPE_CHAR) return 0;
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) return 0;
  char byte = 0;
  DWORD got = 1;
  if (!ReadFile(input, &byte, 1, &got, NULL)) {
    return GetLastError() == ERROR_HANDLE_EOF;
  }
  return got == 0;
}

/* Parses a handle value written in decimal or with a 0x prefix. */
static HANDLE handleFromText(const wchar_t* text) {
  return (HANDLE)(ULONG_PTR)wcstoull(text, NULL, 0);
}

static int sameFile(HANDLE handle, const wchar_t* path) {
  BY_HANDLE_FILE_INFORMATION inherited, named;
  if (!GetFileInformationByHandle(handle, &inherited)) return 0;
  HANDLE opened = CreateFileW(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (opened == INVALID_HANDLE_VALUE) return 0;
  BOOL ok = GetFileInformationByHandle(opened, &named);
  CloseHandle(opened);
  return ok && inherited.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         inherited.nFileIndexHigh == named.nFileIndexHigh &&
         inherited.nFileIndexLow == named.nFileIndexLow;
}

static void appendHandleLines(Buffer* report) {
  wchar_t* value = environmentValue(L"PROBE_HANDLE");
  if (!value) return;
  HANDLE handle = handleFromText(value);
  DWORD flags = 0;
  int valid = GetHandleInformation(handle, &flags) != 0;
  wchar_t* path = environmentValue(L"PROBE_HANDLE_PATH");
  int same = valid && path && sameFile(handle, path);
  appendLine(report, "handle_valid", valid ? "1" : "0");
  appendLine(report, "handle_same", same ? "1" : "0");
  free(path);
  free(value);
}

static void writeHandle(DWORD which, const char* text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == NULL || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, text, (DWORD)strlen(text), &written, NULL);
}

static wchar_t* reportPath(void) {
  wchar_t* path = environmentValue(L"PROBE_REPORT");
  if (path) return path;
  static const wchar_t kName[] = L"probe-report.txt";
  path = malloc(sizeof(kName));
  if (!path) ExitProcess(3);
  memcpy(path, kName, sizeof(kName));
  return path;
}

static int writeFileBytes(const wchar_t* path, DWORD disposition,
                          const Buffer* content) {
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL,
                            disposition, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  BOOL ok =
      WriteFile(file, content->data, (DWORD)content->size, &written, NULL);
  CloseHandle(file);
  return ok && written == content->size;
}

/* Writes the report beside its final name, then moves it into place. */
static int publishReport(const wchar_t* path, const Buffer* report) {
  size_t length = wcslen(path);
  wchar_t* side = malloc((length + 5) * sizeof(wchar_t));
  if (!side) ExitProcess(3);
  memcpy(side, path, length * sizeof(wchar_t));
  memcpy(side + length, L".tmp", 5 * sizeof(wchar_t));
  int ok = writeFileBytes(side, CREATE_ALWAYS, report) &&
           MoveFileExW(side, path, MOVEFILE_REPLACE_EXISTING);
  free(side);
  return ok;
}

int main(void) {
  char line[64];
  snprintf(line, sizeof line, "probe stdout pid=%lu\n", GetCurrentProcessId());
  writeHandle(STD_OUTPUT_HANDLE, line);
  snprintf(line, sizeof line, "probe stderr pid=%lu\n", GetCurrentProcessId());
  writeHandle(STD_ERROR_HANDLE, line);

  Buffer report = {0};
  snprintf(line, sizeof line, "%lu", GetCurrentProcessId());
  appendLine(&report, "pid", line);
  wchar_t* cwd = currentDirectory();
  appendWideLine(&report, "cwd", cwd);
  appendWideLine(&report, "cmdline", GetCommandLineW());
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  appendLine(&report, "stdin_type", fileTypeName(input));
  appendLine(&report, "stdin_null", standardInputIsNull(input) ? "1" : "0");
  wchar_t* env = environmentValue(L"PROBE_ENV");
  appendLine(&report, "env_set", env ? "1" : "0");
  if (env) appendWideLine(&report, "env", env);
  appendHandleLines(&report);
  appendLine(&report, "end", "1");

  wchar_t* path = reportPath();
  if (!publishReport(path, &report)) return 2;

  wchar_t* wait = environmentValue(L"PROBE_WAIT_MS");
  if (wait) {
    Sleep((DWORD)wcstoul(wait, NULL, 10));
    Buffer finished = {0};
    appendLine(&finished, "finished", "1");
    if (!writeFileBytes(path, OPEN_EXISTING, &finished)) return 2;
  }
  return 0;
}
