// The companion held open on Windows from its first check to its start: its
// folder, open for listing without delete sharing, and the program file,
// opened inside that very folder for reading without write or delete
// sharing. A share mode binds others only against opens that ask for data
// access, which is why both are opened for reading, not for their
// attributes alone. While both are held nobody can rename, delete or write
// them; the checks read these handles, and the start names the path the
// system resolved for the file.
#include <windows.h>
// winternl.h needs windows.h first.
#include <winternl.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win32_file_owner.h"
#include "platform/win32_grown_result.h"
#include "platform/win32_handle.h"
#include "platform/win32_long_path.h"
#include "platform/win32_ntdll.h"
#include "platform/win32_platform.h"
#include "platform/win32_read_file.h"
#include "platform/win32_signature.h"
#include "platform/win32_text.h"

namespace orvex {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using NtCreateFileCall = NtStatus(NTAPI*)(PHANDLE, ACCESS_MASK,
                                          POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                          PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                          ULONG, PVOID, ULONG);

/// Opens `name` inside the open `folder`, links followed, for `access` with
/// `share`: looked up relative to the folder's handle, so in the very folder
/// held, whatever has become of the folder's path meanwhile.
Outcome<OwnedHandle, SystemError> openInFolder(HANDLE folder, std::wstring name,
                                               ACCESS_MASK access,
                                               ULONG share) {
  const auto create = ntdllFunction<NtCreateFileCall>("NtCreateFile");
  if (create == nullptr) return SystemError{ERROR_PROC_NOT_FOUND};
  UNICODE_STRING objectName;
  objectName.Buffer = name.data();
  objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE,
                             folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NtStatus status =
      create(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share,
             FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return errorOfStatus(status);
  return OwnedHandle(handle);
}

/// The system's facts about the open `file`, or its error.
Outcome<BY_HANDLE_FILE_INFORMATION, SystemError> informationOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    return SystemError{GetLastError()};
  }
  return information;
}

/// The path the system resolved for the open `file` in the form `kind`
/// asks for (VOLUME_NAME_DOS or VOLUME_NAME_GUID), or its error.
Outcome<std::wstring, SystemError> finalPathOf(HANDLE file, DWORD kind) {
  std::wstring path = grownResult([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(file, buffer, size,
                                     FILE_NAME_NORMALIZED | kind);
  });
  if (path.empty()) return SystemError{GetLastError()};
  return path;
}

class Win32HeldProgram final : public HeldProgram {
 public:
  Win32HeldProgram(OwnedHandle folder, OwnedHandle file, std::wstring name)
      : folder_(std::move(folder)),
        file_(std::move(file)),
        name_(std::move(name)) {}

  Outcome<std::string, SystemError> finalPath() override {
    // A volume mounted in a folder and given no letter has no path with a
    // drive letter; its own name ("\\?\Volume{...}\") serves instead.
    Outcome<std::wstring, SystemError> path =
        finalPathOf(file_.get(), VOLUME_NAME_DOS);
    if (path.failed()) path = finalPathOf(file_.get(), VOLUME_NAME_GUID);
    if (path.failed()) return path.error();
    return narrow(path.value().data(), path.value().size());
  }

  Outcome<bool, SystemError> isPlainFile() override {
    const auto information = informationOf(file_.get());
    if (information.failed()) return information.error();
    return (information.value().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ==
           0;
  }

  Outcome<FileOwner, SystemError> fileOwner() override {
    return owners_.ownerOf(file_.get());
  }

  Outcome<FileOwner, SystemError> folderOwner() override {
    return owners_.ownerOf(folder_.get());
  }

  Outcome<std::uint32_t, SystemError> nameCount() override {
    const auto information = informationOf(file_.get());
    if (information.failed()) return information.error();
    return static_cast<std::uint32_t>(information.value().nNumberOfLinks);
  }

  Outcome<std::string, SystemError> mark(std::size_t maxSize) override {
    // The stream of the file held in the folder held; full sharing, so that
    // reading it keeps nobody from writing it.
    Outcome<OwnedHandle, SystemError> stream = openInFolder(
        folder_.get(), name_ + L":Zone.Identifier", GENERIC_READ, kShareAll);
    if (stream.failed()) return stream.error();
    return contentToEnd(stream.value().get(), maxSize);
  }

 private:
  Outcome<Signature, SystemError> signature() override {
    // The check reads the file through the handle; the final path only
    // names it to the check.
    const Outcome<std::wstring, SystemError> path =
        finalPathOf(file_.get(), VOLUME_NAME_DOS);
    return authenticodeSignature(file_.get(),
                                 path.failed() ? name_ : path.value());
  }

  OwnedHandle folder_;
  OwnedHandle file_;
  std::wstring name_;
  FileOwnerReader owners_;
};

/// True when the open `handle` is a folder.
bool isFolder(HANDLE handle) {
  const auto information = informationOf(handle);
  return !information.failed() &&
         (information.value().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Outcome<std::unique_ptr<HeldProgram>, SystemError> Win32Platform::doHoldProgram(
    std::string_view folder, std::string_view fileName) {
  // Backup semantics let a folder be opened at all; links are followed.
  OwnedHandle folderHandle(CreateFileW(
      longPathForm(wide(folder)).c_str(), GENERIC_READ, FILE_SHARE_READ,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folderHandle.get() == nullptr) return SystemError{GetLastError()};
  // A file where the folder should be has no program in it.
  if (!isFolder(folderHandle.get())) return SystemError{kErrorPathNotFound};
  std::wstring name = wide(fileName);
  Outcome<OwnedHandle, SystemError> file =
      openInFolder(folderHandle.get(), name, GENERIC_READ, FILE_SHARE_READ);
  if (file.failed()) return file.error();
  return std::unique_ptr<HeldProgram>(std::make_unique<Win32HeldProgram>(
      std::move(folderHandle), std::move(file).takeValue(), std::move(name)));
}

}  // namespace orvex
