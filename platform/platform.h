#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/utf8.h"

namespace orvex {

/// A Windows error code (0 means success). Both platforms speak these codes so
/// the launch pass treats failures the same way everywhere.
using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kErrorFileNotFound = 2;
inline constexpr ErrorCode kErrorPathNotFound = 3;
inline constexpr ErrorCode kErrorAccessDenied = 5;
inline constexpr ErrorCode kErrorBadNetPath = 53;
inline constexpr ErrorCode kErrorInvalidName = 123;
inline constexpr ErrorCode kErrorFilenameExcedRange = 206;

/// Wall-clock reading in the machine's local time zone.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};

/// What the launcher asks for when it starts the companion.
struct StartRequest {
  std::string applicationPath;   ///< cleaned program path; no PATH search
  std::string commandLine;       ///< the program path in Windows-quoted form
  std::string workingDirectory;  ///< the program directory exactly as resolved
};

/// Outcome of a process start: the new process id, or the error code.
struct StartResult {
  ErrorCode error = 0;
  std::uint32_t processId = 0;
};

/// The operating-system operations the launch pass uses, and nothing more.
/// Texts are UTF-8; paths use Windows syntax. A path that holds a NUL byte or
/// is not valid UTF-8 is a name the system refuses (see isRefusedName): every
/// call that takes one fails with kErrorInvalidName (or as unreadable), so it
/// never reaches the system cut short or with bytes replaced.
class Platform {
 public:
  virtual ~Platform() = default;

  /// The command-line arguments, argument 0 being the launcher itself.
  virtual std::vector<std::string> arguments() = 0;

  /// Queries the file status of `path`, following links. Returns 0 when the
  /// path names an existing file or folder, else the error code.
  virtual ErrorCode fileStatus(std::string_view path) = 0;

  /// Reads the whole file at `path` without locking it against writers.
  /// Returns false when it cannot be opened or read, or is over kMaxFileSize.
  virtual bool readWholeFile(std::string_view path, std::string* content) = 0;
  static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

  /// The value of environment variable `name` (not case-sensitive on
  /// Windows); the empty text when it is unset.
  virtual std::string environmentValue(std::string_view name) = 0;

  /// Starts a process as `request` says, with standard input from the null
  /// device, standard output and error inherited, no other handle inherited
  /// and the launcher's environment. Does not wait for it.
  virtual StartResult startProcess(const StartRequest& request) = 0;

  /// The system's text for `code`, without a trailing line break.
  virtual std::string systemErrorText(ErrorCode code) = 0;

  /// Write `text` to standard output / standard error; failures are ignored.
  virtual void writeStdout(std::string_view text) = 0;
  virtual void writeStderr(std::string_view text) = 0;

  /// The current local date and time.
  virtual LocalTime localTime() = 0;

  /// Ends the process with `status` at once (a test double may return).
  virtual void exitProcess(int status) = 0;
};

/// True when `path` cannot cross to the system as exactly itself: a NUL byte
/// would cut it short, and bytes that are not UTF-8 would become U+FFFD on the
/// way to UTF-16, naming a different file.
inline bool isRefusedName(std::string_view path) {
  return path.find('\0') != std::string_view::npos || !isValidUtf8(path);
}

}  // namespace orvex
