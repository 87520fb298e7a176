// File status, whole-file reading and drive kinds on Windows.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win32_handle.h"
#include "platform/win32_long_path.h"
#include "platform/win32_platform.h"
#include "platform/win32_read_file.h"
#include "platform/win32_text.h"

namespace orvex {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Opens the target a reparse point leads to: done when it can be reached.
/// No access is asked for, so this needs no right to read the file.
Outcome<void, SystemError> reparseTargetStatus(const std::wstring& path) {
  const OwnedHandle target(CreateFileW(path.c_str(), 0, kShareAll, nullptr,
                                       OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (target.get() == nullptr) return SystemError{GetLastError()};
  return done;
}

}  // namespace

Outcome<std::string, SystemError> contentToEnd(HANDLE file,
                                               std::size_t maxSize) {
  constexpr DWORD kChunk = 64 * 1024;
  std::string data;
  for (;;) {
    const std::size_t used = data.size();
    data.resize(used + kChunk);
    DWORD got = 0;
    if (!ReadFile(file, data.data() + used, kChunk, &got, nullptr)) {
      return SystemError{GetLastError()};
    }
    data.resize(used + got);
    if (data.size() > maxSize) return SystemError{kErrorFileTooLarge};
    if (got == 0) return data;
  }
}

Outcome<void, SystemError> Win32Platform::doFileStatus(std::string_view path) {
  const std::wstring widePath = longPathForm(wide(path));
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &data)) {
    return SystemError{GetLastError()};
  }
  // The attributes describe a link itself; its target must exist as well.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return reparseTargetStatus(widePath);
  }
  return done;
}

Outcome<std::string, SystemError> Win32Platform::doReadWholeFile(
    std::string_view path, std::size_t maxSize) {
  // Full sharing, so the front-end can rewrite the file while it is read.
  const OwnedHandle file(
      CreateFileW(longPathForm(wide(path)).c_str(), GENERIC_READ, kShareAll,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == nullptr) return SystemError{GetLastError()};
  return contentToEnd(file.get(), maxSize);
}

DriveKind Win32Platform::doDriveKind(std::string_view root) {
  switch (GetDriveTypeW(wide(root).c_str())) {
    case DRIVE_FIXED:
      return DriveKind::Fixed;
    case DRIVE_RAMDISK:
      return DriveKind::RamDisk;
    case DRIVE_REMOTE:
      return DriveKind::Remote;
    case DRIVE_REMOVABLE:
      return DriveKind::Removable;
    case DRIVE_CDROM:
      return DriveKind::CdRom;
    case DRIVE_NO_ROOT_DIR:
      return DriveKind::NoSuchDrive;
    default:
      return DriveKind::Unknown;
  }
}

}  // namespace orvex
