// File status and whole-file reading on Windows.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win32_handle.h"
#include "platform/win32_long_path.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"

namespace orvex {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Opens the target a reparse point leads to; nothing when it can be
/// reached. No access is asked for, so this needs no right to read the file.
std::optional<SystemError> reparseTargetStatus(const std::wstring& path) {
  const OwnedHandle target(CreateFileW(path.c_str(), 0, kShareAll, nullptr,
                                       OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (target.get() == nullptr) return SystemError{GetLastError()};
  return std::nullopt;
}

/// Everything left in `file`; nothing on a read error or when the content
/// grows past the size limit.
std::optional<std::string> contentToEnd(HANDLE file) {
  constexpr DWORD kChunk = 64 * 1024;
  std::string data;
  for (;;) {
    const std::size_t used = data.size();
    data.resize(used + kChunk);
    DWORD got = 0;
    if (!ReadFile(file, data.data() + used, kChunk, &got, nullptr)) {
      return std::nullopt;
    }
    data.resize(used + got);
    if (data.size() > Platform::kMaxFileSize) return std::nullopt;
    if (got == 0) return data;
  }
}

}  // namespace

std::optional<SystemError> Win32Platform::fileStatus(std::string_view path) {
  if (isRefusedName(path)) return SystemError{kErrorInvalidName};
  const std::wstring widePath = longPathForm(wide(path));
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &data)) {
    return SystemError{GetLastError()};
  }
  // The attributes describe a link itself; its target must exist as well.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return reparseTargetStatus(widePath);
  }
  return std::nullopt;
}

std::optional<std::string> Win32Platform::readWholeFile(std::string_view path) {
  if (isRefusedName(path)) return std::nullopt;
  // Full sharing, so the front-end can rewrite the file while it is read.
  const OwnedHandle file(
      CreateFileW(longPathForm(wide(path)).c_str(), GENERIC_READ, kShareAll,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == nullptr) return std::nullopt;
  return contentToEnd(file.get());
}

}  // namespace orvex
