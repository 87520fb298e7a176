// Who owns a file on Windows. The calls that read a security descriptor and
// the user's token live in advapi32.dll, which a console program does not
// otherwise load; the same calls are in ntdll.dll, which every process has
// mapped already, so they are taken from there and the check costs no
// library load on every start.
#include "platform/win32_file_owner.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_handle.h"
#include "platform/win32_long_path.h"
#include "platform/win32_platform.h"
#include "platform/win32_text.h"

namespace orvex {
namespace {

/// A SID under the NT authority (S-1-5-...) with `subAuthorities`.
SidBytes ntAuthoritySid(std::initializer_list<std::uint32_t> subAuthorities) {
  SidBytes sid{
      1, static_cast<unsigned char>(subAuthorities.size()), 0, 0, 0, 0, 0, 5};
  for (const std::uint32_t value : subAuthorities) {
    for (int shift = 0; shift < 32; shift += 8) {
      sid.push_back(static_cast<unsigned char>(value >> shift));
    }
  }
  return sid;
}

using NtStatus = LONG;
constexpr NtStatus kStatusBufferTooSmall = static_cast<NtStatus>(0xC0000023);
constexpr NtStatus kStatusBufferOverflow = static_cast<NtStatus>(0x80000005);

/// The ntdll entry points the owner check needs; any of them null when the
/// system lacks it.
struct NtSecurityCalls {
  NtStatus(NTAPI* openProcessToken)(HANDLE, ACCESS_MASK, HANDLE*);
  NtStatus(NTAPI* queryInformationToken)(HANDLE, TOKEN_INFORMATION_CLASS, void*,
                                         ULONG, ULONG*);
  NtStatus(NTAPI* querySecurityObject)(HANDLE, SECURITY_INFORMATION,
                                       PSECURITY_DESCRIPTOR, ULONG, ULONG*);
  NtStatus(NTAPI* ownerOfDescriptor)(PSECURITY_DESCRIPTOR, PSID*, BOOLEAN*);
  ULONG(NTAPI* errorOfStatus)(NtStatus);

  bool complete() const {
    return openProcessToken && queryInformationToken && querySecurityObject &&
           ownerOfDescriptor && errorOfStatus;
  }
};

template <typename Function>
void lookUp(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

NtSecurityCalls ntSecurityCalls() {
  NtSecurityCalls calls{};
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return calls;
  lookUp(ntdll, "NtOpenProcessToken", &calls.openProcessToken);
  lookUp(ntdll, "NtQueryInformationToken", &calls.queryInformationToken);
  lookUp(ntdll, "NtQuerySecurityObject", &calls.querySecurityObject);
  lookUp(ntdll, "RtlGetOwnerSecurityDescriptor", &calls.ownerOfDescriptor);
  lookUp(ntdll, "RtlNtStatusToDosError", &calls.errorOfStatus);
  return calls;
}

/// Fills `buffer` by `query(data, size, &needed)`, growing it once the call
/// says how much it needs; returns the call's final status.
template <typename Query>
NtStatus filledBuffer(std::vector<unsigned char>& buffer, Query query) {
  buffer.resize(256);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG needed = 0;
    const NtStatus status =
        query(buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status != kStatusBufferTooSmall && status != kStatusBufferOverflow) {
      return status;
    }
    buffer.resize(needed > buffer.size() ? needed : buffer.size() * 2);
  }
  return kStatusBufferTooSmall;
}

/// The user the launcher runs as, copied out of its token.
Outcome<SidBytes, SystemError> currentUserSid(const NtSecurityCalls& nt) {
  HANDLE token = nullptr;
  NtStatus status =
      nt.openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  if (status < 0) return SystemError{nt.errorOfStatus(status)};
  const OwnedHandle owned(token);
  std::vector<unsigned char> buffer;
  status = filledBuffer(buffer, [&](void* data, ULONG size, ULONG* needed) {
    return nt.queryInformationToken(token, TokenUser, data, size, needed);
  });
  if (status < 0) return SystemError{nt.errorOfStatus(status)};
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  return sidBytes(user->User.Sid);
}

/// The owner recorded in the security descriptor of the open `file`.
Outcome<SidBytes, SystemError> ownerSid(const NtSecurityCalls& nt,
                                        HANDLE file) {
  std::vector<unsigned char> buffer;
  NtStatus status =
      filledBuffer(buffer, [&](void* data, ULONG size, ULONG* needed) {
        return nt.querySecurityObject(file, OWNER_SECURITY_INFORMATION, data,
                                      size, needed);
      });
  if (status < 0) return SystemError{nt.errorOfStatus(status)};
  PSID owner = nullptr;
  BOOLEAN defaulted = FALSE;
  status = nt.ownerOfDescriptor(buffer.data(), &owner, &defaulted);
  if (status < 0) return SystemError{nt.errorOfStatus(status)};
  // A descriptor without an owner (a file system that keeps none) names
  // nobody who could vouch for the file.
  if (owner == nullptr) return SystemError{ERROR_INVALID_OWNER};
  return sidBytes(owner);
}

}  // namespace

SidBytes sidBytes(const void* sid) {
  const auto* bytes = static_cast<const unsigned char*>(sid);
  const std::size_t length = 8 + 4 * std::size_t{bytes[1]};
  return SidBytes(bytes, bytes + length);
}

FileOwner ownerKind(const SidBytes& owner, const SidBytes& user) {
  if (owner == user) return FileOwner::CurrentUser;
  if (owner == ntAuthoritySid({18})) return FileOwner::System;
  if (owner == ntAuthoritySid({32, 544})) return FileOwner::Administrators;
  if (owner == ntAuthoritySid({80, 956008885, 3418522649, 1831038044,
                               1853292631, 2271478464})) {
    return FileOwner::TrustedInstaller;
  }
  return FileOwner::Other;
}

Outcome<FileOwner, SystemError> Win32Platform::doFileOwner(
    std::string_view path) {
  const NtSecurityCalls nt = ntSecurityCalls();
  if (!nt.complete()) return SystemError{ERROR_PROC_NOT_FOUND};
  // Only the right to read the security descriptor is asked for; backup
  // semantics let a folder be opened too. A link is followed to the file
  // that would run.
  const OwnedHandle file(
      CreateFileW(longPathForm(wide(path)).c_str(), READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == nullptr) return SystemError{GetLastError()};
  const auto owner = ownerSid(nt, file.get());
  if (owner.failed()) return owner.error();
  const auto user = currentUserSid(nt);
  if (user.failed()) return user.error();
  return ownerKind(owner.value(), user.value());
}

}  // namespace orvex
