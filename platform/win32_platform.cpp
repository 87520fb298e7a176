#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/command_line.h"
#include "platform/platform.h"
#include "platform/system_platform.h"
#include "platform/utf16.h"

// The C runtime must never expand wildcards in the arguments (a MinGW-w64
// runtime can be built to do so by default): a hostile argument such as
// \\host\share\* would make it list a remote folder before main runs. The
// launcher splits its own command line anyway.
extern "C" {
int _dowildcard = 0;
}

// An uncaught C++ error (only an allocation failure can raise one) ends the
// process plainly. The runtime's own handler would print the demangled type
// name, and its demangler alone is a fifth of the .exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace orvex {
namespace {

/// The UTF-16 text Windows takes for the UTF-8 `text`.
std::wstring wide(std::string_view text) {
  const std::u16string utf16 = utf8ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

/// The UTF-8 text of `length` UTF-16 units at `text`.
std::string narrow(const wchar_t* text, std::size_t length) {
  return utf16ToUtf8(std::u16string(text, text + length));
}

bool isUsableHandle(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

/// Owns one kernel handle and closes it when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle)
      : handle_(isUsableHandle(handle) ? handle : nullptr) {}
  OwnedHandle(OwnedHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  OwnedHandle& operator=(OwnedHandle&&) = delete;
  ~OwnedHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

/// Error code for a call that takes `path` and cannot pass it intact.
constexpr ErrorCode kRefusedPath = kErrorInvalidName;

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ---- file status -----------------------------------------------------------

/// Opens the target a reparse point leads to; 0 when it can be reached.
/// No access is asked for, so this needs no right to read the file.
ErrorCode reparseTargetStatus(const std::wstring& path) {
  OwnedHandle target(CreateFileW(path.c_str(), 0, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr));
  return target.get() != nullptr ? 0 : GetLastError();
}

ErrorCode fileStatusOf(std::string_view path) {
  if (isRefusedName(path)) return kRefusedPath;
  const std::wstring widePath = wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &data)) {
    return GetLastError();
  }
  // The attributes describe a link itself; its target must exist as well.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return reparseTargetStatus(widePath);
  }
  return 0;
}

// ---- whole-file read -------------------------------------------------------

/// Appends everything left in `file`; false on a read error or when the
/// content grows past the size limit.
bool readToEnd(HANDLE file, std::string* content) {
  constexpr DWORD kChunk = 64 * 1024;
  std::string data;
  for (;;) {
    const std::size_t used = data.size();
    data.resize(used + kChunk);
    DWORD got = 0;
    if (!ReadFile(file, data.data() + used, kChunk, &got, nullptr)) {
      return false;
    }
    data.resize(used + got);
    if (data.size() > Platform::kMaxFileSize) return false;
    if (got == 0) break;
  }
  *content = std::move(data);
  return true;
}

bool readWholeFileAt(std::string_view path, std::string* content) {
  if (isRefusedName(path)) return false;
  // Full sharing, so the front-end can rewrite the file while it is read.
  OwnedHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
  if (file.get() == nullptr) return false;
  return readToEnd(file.get(), content);
}

// ---- environment -----------------------------------------------------------

std::string environmentValueOf(std::string_view name) {
  if (isRefusedName(name)) return std::string();
  const std::wstring wideName = wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD needed = GetEnvironmentVariableW(
        wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (needed == 0) return std::string();  // unset (or set to nothing)
    if (needed < value.size()) return narrow(value.data(), needed);
    value.assign(needed, L'\0');  // too small: `needed` counts the null
  }
}

// ---- process start ---------------------------------------------------------

/// An inheritable duplicate of one of the launcher's standard handles, or
/// none when the launcher has no usable handle there.
OwnedHandle inheritableDuplicate(DWORD which) {
  const HANDLE own = GetStdHandle(which);
  if (!isUsableHandle(own)) return OwnedHandle();
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0,
                       TRUE, DUPLICATE_SAME_ACCESS)) {
    return OwnedHandle();
  }
  return OwnedHandle(copy);
}

/// The null device opened for reading, inheritable.
OwnedHandle openNullInput() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return OwnedHandle(CreateFileW(L"NUL", GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
}

/// The companion's three standard handles; an empty slot holds nullptr.
struct ChildHandles {
  OwnedHandle input;
  OwnedHandle output;
  OwnedHandle error;

  /// The handles that exist, each once: all the companion may inherit.
  std::vector<HANDLE> present() const {
    std::vector<HANDLE> list;
    for (const OwnedHandle* h : {&input, &output, &error}) {
      if (h->get() != nullptr) list.push_back(h->get());
    }
    return list;
  }
};

/// A thread attribute list holding only the handle list, released on exit.
class HandleListAttribute {
 public:
  explicit HandleListAttribute(std::vector<HANDLE> handles)
      : handles_(std::move(handles)) {}
  HandleListAttribute(const HandleListAttribute&) = delete;
  HandleListAttribute& operator=(const HandleListAttribute&) = delete;
  ~HandleListAttribute() {
    if (initialized_) DeleteProcThreadAttributeList(list());
  }

  /// Builds the list; 0 on success, else the error code.
  ErrorCode build() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return GetLastError();
    }
    initialized_ = true;
    if (!UpdateProcThreadAttribute(
            list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
            handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return GetLastError();
    }
    return 0;
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;  // must outlive the attribute list
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

/// The launcher's own environment block, released on exit.
class EnvironmentBlock {
 public:
  EnvironmentBlock() : block_(GetEnvironmentStringsW()) {}
  EnvironmentBlock(const EnvironmentBlock&) = delete;
  EnvironmentBlock& operator=(const EnvironmentBlock&) = delete;
  ~EnvironmentBlock() {
    if (block_ != nullptr) FreeEnvironmentStringsW(block_);
  }
  wchar_t* get() const { return block_; }

 private:
  wchar_t* block_;
};

/// Process id of the started companion, or the error code.
StartResult createCompanion(const StartRequest& request,
                            const ChildHandles& child) {
  const std::vector<HANDLE> inherited = child.present();
  HandleListAttribute attribute(inherited);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child.input.get();
  startup.StartupInfo.hStdOutput = child.output.get();
  startup.StartupInfo.hStdError = child.error.get();
  // An empty list may not be handed to the system; with nothing to pass on,
  // nothing is inherited at all.
  if (!inherited.empty()) {
    if (ErrorCode code = attribute.build(); code != 0) return {code, 0};
    startup.lpAttributeList = attribute.list();
  }

  const std::wstring application = wide(request.applicationPath);
  std::wstring commandLine = wide(request.commandLine);  // must be writable
  const std::wstring directory = wide(request.workingDirectory);
  const EnvironmentBlock environment;
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr,
                      inherited.empty() ? FALSE : TRUE,
                      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      environment.get(), directory.c_str(),
                      &startup.StartupInfo, &created)) {
    return {GetLastError(), 0};
  }
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);  // closing does not wait for it
  return {0, created.dwProcessId};
}

StartResult startCompanion(const StartRequest& request) {
  if (isRefusedName(request.applicationPath) ||
      isRefusedName(request.commandLine) ||
      isRefusedName(request.workingDirectory)) {
    return {kRefusedPath, 0};
  }
  OwnedHandle input = openNullInput();
  if (input.get() == nullptr) return {GetLastError(), 0};
  // A missing or unusable stdout or stderr leaves that slot empty; the
  // companion still starts.
  const ChildHandles child{std::move(input),
                           inheritableDuplicate(STD_OUTPUT_HANDLE),
                           inheritableDuplicate(STD_ERROR_HANDLE)};
  return createCompanion(request, child);
}

// ---- system text -----------------------------------------------------------

/// The system's message for `code` in `language`, or empty when it has none
/// that fits the buffer.
std::string formatSystemMessage(ErrorCode code, DWORD language) {
  constexpr DWORD kBufferUnits = 300;
  wchar_t buffer[kBufferUnits];
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, language, buffer, kBufferUnits, nullptr);
  while (length > 0 &&
         (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) {
    --length;
  }
  return narrow(buffer, length);
}

std::string systemErrorTextOf(ErrorCode code) {
  constexpr DWORD kUsEnglish = 0x409;
  constexpr DWORD kSystemDefault = 0;
  for (DWORD language : {kUsEnglish, kSystemDefault}) {
    std::string text = formatSystemMessage(code, language);
    if (!text.empty()) return text;
  }
  return "winapi error #" + std::to_string(code);
}

// ---- standard output -------------------------------------------------------

void writeConsoleText(HANDLE console, std::string_view text) {
  const std::wstring units = wide(text);
  constexpr std::size_t kMaxChunk = 8192;
  std::size_t done = 0;
  while (done < units.size()) {
    std::size_t chunk = std::min(kMaxChunk, units.size() - done);
    // Keep a surrogate pair within one call.
    if (done + chunk < units.size() && units[done + chunk - 1] >= 0xD800 &&
        units[done + chunk - 1] <= 0xDBFF) {
      --chunk;
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, units.data() + done, static_cast<DWORD>(chunk),
                       &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

void writeFileBytes(HANDLE file, std::string_view text) {
  constexpr std::size_t kMaxChunk = 1 << 20;
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(kMaxChunk, text.size()));
    DWORD written = 0;
    if (!WriteFile(file, text.data(), chunk, &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

/// A console gets UTF-16 so the text shows whatever its code page; a file or
/// pipe gets the UTF-8 bytes unchanged.
void writeStandard(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (!isUsableHandle(handle) || text.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    writeConsoleText(handle, text);
  } else {
    writeFileBytes(handle, text);
  }
}

// ---- the platform ----------------------------------------------------------

class Win32Platform final : public Platform {
 public:
  std::vector<std::string> arguments() override {
    const wchar_t* line = GetCommandLineW();
    return splitCommandLine(utf16ToUtf8KeepingLoneSurrogates(
        std::u16string(line, line + wcslen(line))));
  }

  ErrorCode fileStatus(std::string_view path) override {
    return fileStatusOf(path);
  }

  bool readWholeFile(std::string_view path, std::string* content) override {
    return readWholeFileAt(path, content);
  }

  std::string environmentValue(std::string_view name) override {
    return environmentValueOf(name);
  }

  StartResult startProcess(const StartRequest& request) override {
    return startCompanion(request);
  }

  std::string systemErrorText(ErrorCode code) override {
    return systemErrorTextOf(code);
  }

  void writeStdout(std::string_view text) override {
    writeStandard(STD_OUTPUT_HANDLE, text);
  }

  void writeStderr(std::string_view text) override {
    writeStandard(STD_ERROR_HANDLE, text);
  }

  LocalTime localTime() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth,  now.wDay,
                     now.wHour, now.wMinute, now.wSecond};
  }

  void exitProcess(int status) override {
    ExitProcess(static_cast<UINT>(status));
  }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform(int /*argc*/, char** /*argv*/) {
  return std::make_unique<Win32Platform>();
}

}  // namespace orvex
