/* The floor any launcher pays: start one program the way orvex-launcher
 * starts the companion, and do nothing else (no link, no settings file, no
 * existence test, no output). Usage: spawner FOLDER PROGRAM
 *
 * Windows: CreateProcessW with the same flags, the program path quoted as
 * its command line, FOLDER as working folder, the own environment block,
 * standard input from NUL and inheritable copies of the own standard output
 * and error, passed through a handle list that names exactly those.
 * Elsewhere: posix_spawn with /dev/null as input, descriptors above 2 closed
 * and a change to FOLDER, as the host build does. */
#define _GNU_SOURCE
#ifdef _WIN32
#include <wchar.h>
#include <windows.h>

static HANDLE inheritableCopy(DWORD which) {
  HANDLE own = GetStdHandle(which), copy = NULL;
  if (own == NULL || own == INVALID_HANDLE_VALUE) return NULL;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0,
                       TRUE, DUPLICATE_SAME_ACCESS))
    return NULL;
  return copy;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE std[3] = {
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, NULL),
      inheritableCopy(STD_OUTPUT_HANDLE), inheritableCopy(STD_ERROR_HANDLE)};
  if (std[0] == INVALID_HANDLE_VALUE) return 1;
  HANDLE list[3];
  SIZE_T count = 0, size = 0;
  for (int i = 0; i < 3; ++i)
    if (std[i] != NULL) list[count++] = std[i];

  InitializeProcThreadAttributeList(NULL, 1, 0, &size);
  LPPROC_THREAD_ATTRIBUTE_LIST attributes =
      HeapAlloc(GetProcessHeap(), 0, size);
  if (!attributes ||
      !InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
      !UpdateProcThreadAttribute(attributes, 0,
                                 PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                 count * sizeof(HANDLE), NULL, NULL))
    return 1;
  STARTUPINFOEXW startup = {0};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = std[0];
  startup.StartupInfo.hStdOutput = std[1];
  startup.StartupInfo.hStdError = std[2];
  startup.lpAttributeList = attributes;

  size_t length = wcslen(argv[2]);
  wchar_t* commandLine =
      HeapAlloc(GetProcessHeap(), 0, (length + 3) * sizeof(wchar_t));
  if (!commandLine) return 1;
  commandLine[0] = L'"';
  wmemcpy(commandLine + 1, argv[2], length);
  commandLine[length + 1] = L'"';
  commandLine[length + 2] = L'\0';

  wchar_t* environment = GetEnvironmentStringsW();
  PROCESS_INFORMATION created;
  if (!CreateProcessW(argv[2], commandLine, NULL, NULL, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      environment, argv[1], &startup.StartupInfo, &created))
    return 1;
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);
  return 0;
}

#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, argv[1]);
  char* args[] = {argv[2], NULL};
  pid_t pid;
  return posix_spawn(&pid, argv[2], &actions, NULL, args, environ) == 0 ? 0 : 1;
}
#endif
