// The host platform: lets the whole launcher build and run on Linux for
// development and tests. Paths arrive in Windows syntax: every "\" is read as
// "/", and a drive ("Z:\tmp") names the one root, as Wine's Z: does. Failures
// are reported with the Windows error codes the launch pass understands,
// while the text stays the C library's text for the real error.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/system.h"
#include "text/ascii.h"

extern char** environ;

namespace orvex {
namespace {

// Codes for errno values without a Windows counterpart carry the customer
// bit, so they never collide with a real Windows code.
constexpr ErrorCode kErrnoCodeBit = 0x20000000;

std::string hostPath(std::string_view path) {
  const bool driveAbsolute = path.size() >= 3 && isAsciiLetter(path[0]) &&
                             path[1] == ':' &&
                             (path[2] == '\\' || path[2] == '/');
  if (driveAbsolute) path.remove_prefix(2);
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

class PosixPlatform final : public Platform {
 private:
  Outcome<void, SystemError> doFileStatus(std::string_view path) override {
    struct stat info;
    if (::stat(hostPath(path).c_str(), &info) != 0) return errorFor(errno);
    return done;
  }

  Outcome<std::string, SystemError> doReadWholeFile(
      std::string_view path, std::size_t maxSize) override {
    const int fd = ::open(hostPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errorFor(errno);
    Outcome<std::string, SystemError> content = contentToEnd(fd, maxSize);
    ::close(fd);
    return content;
  }

  // Linux has no drive letters: every folder is on this machine's disks as
  // far as the launcher can tell.
  DriveKind doDriveKind(std::string_view) override { return DriveKind::Fixed; }

  Outcome<FileOwner, SystemError> doFileOwner(std::string_view path) override {
    struct stat info;
    if (::stat(hostPath(path).c_str(), &info) != 0) return errorFor(errno);
    if (info.st_uid == ::geteuid()) return FileOwner::CurrentUser;
    if (info.st_uid == 0) return FileOwner::System;
    return FileOwner::Other;
  }

  std::string doEnvironmentValue(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string();
  }

  Outcome<ProcessId, SystemError> doStartProcess(
      const StartRequest& request) override {
    const std::string program = hostPath(request.applicationPath);
    const std::string folder = hostPath(request.workingDirectory);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int error =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return errorFor(error);
    return static_cast<ProcessId>(pid);
  }

 public:
  std::string systemErrorText(SystemError error) override {
    const ErrorCode code = error.code;
    if (code & kErrnoCodeBit) return std::strerror(code & ~kErrnoCodeBit);
    if (auto it = lastErrno_.find(code); it != lastErrno_.end()) {
      return std::strerror(it->second);
    }
    if (code == kErrorInvalidName) return std::strerror(EINVAL);
    return "winapi error #" + std::to_string(code);
  }

  void writeStdout(std::string_view text) override { writeAll(1, text); }
  void writeStderr(std::string_view text) override { writeAll(2, text); }

  LocalTime localTime() override {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  }

  // The host build is run from terminals and tests, never by a click. A
  // terminal counts as a console its shell shares, and Linux has no dialog
  // of its own to show: no station is visible, so none is ever asked for.
  ErrorStreamFacts standardErrorFacts() override {
    struct stat info;
    if (::fstat(2, &info) != 0) return {ErrorStream::None, 0};
    if (S_ISREG(info.st_mode)) return {ErrorStream::DiskFile, 0};
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      return {ErrorStream::Pipe, 0};
    }
    if (::isatty(2)) return {ErrorStream::Console, 2};
    if (S_ISCHR(info.st_mode)) return {ErrorStream::Device, 0};
    return {ErrorStream::None, 0};
  }
  DesktopFacts desktopFacts() override { return DesktopFacts{}; }
  void detachConsole() override {}
  void showErrorDialog(std::string_view, std::string_view) override {}

  // Linux has no registry, so no policy is ever set, and nothing is signed.
  Outcome<Signature, SystemError> launcherSignature() override {
    return Signature{};
  }

 private:
  // Maps errno to the Windows code of the same meaning, remembering the
  // original so that its own text can be shown.
  SystemError errorFor(int error) {
    ErrorCode code;
    switch (error) {
      case ENOENT:
        code = kErrorFileNotFound;
        break;
      case ENOTDIR:
        code = kErrorPathNotFound;
        break;
      case EACCES:
      case EPERM:
        code = kErrorAccessDenied;
        break;
      case ENAMETOOLONG:
        code = kErrorFilenameExcedRange;
        break;
      default:
        return SystemError{kErrnoCodeBit | static_cast<ErrorCode>(error)};
    }
    lastErrno_[code] = error;
    return SystemError{code};
  }

  Outcome<std::string, SystemError> contentToEnd(int fd, std::size_t maxSize) {
    std::string data;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errorFor(errno);
      if (n == 0) return data;
      if (data.size() + static_cast<std::size_t>(n) > maxSize) {
        return SystemError{kErrorFileTooLarge};
      }
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }

  static void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::map<ErrorCode, int> lastErrno_;

  Outcome<RegistryKeyValues, SystemError> doRegistryValues(
      RegistryRoot, std::string_view) override {
    return RegistryKeyValues{};
  }
  std::string doExpandedEnvironmentText(std::string_view text) override {
    return std::string(text);
  }
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<PosixPlatform>();
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void exitProcess(int status) { std::exit(status); }

}  // namespace orvex
