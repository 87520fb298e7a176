/* A companion for the rename race: appends its kind (compiled in as
 * RACE_KIND, "clean" or "marked") and a line feed to the file named by the
 * variable RACE_LOG, and exits. Two builds of it tell which of two swapped
 * folders' programs a launch started, whatever the folders are named by the
 * time it runs. */
#include <string.h>
#include <windows.h>

int main(void) {
  wchar_t log[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(L"RACE_LOG", log, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return 2;
  const HANDLE file =
      CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const char line[] = RACE_KIND "\n";
  DWORD written = 0;
  WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
  CloseHandle(file);
  return 0;
}
