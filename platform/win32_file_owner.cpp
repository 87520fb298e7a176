// Who owns an open file on Windows. The calls that read a security
// descriptor and the user's token live in advapi32.dll, which a console
// program does not otherwise load; the same calls are in ntdll.dll, so they
// are taken from there and the check costs no library load on every start.
#include "platform/win32_file_owner.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_handle.h"
#include "platform/win32_ntdll.h"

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

  bool complete() const {
    return openProcessToken && queryInformationToken && querySecurityObject &&
           ownerOfDescriptor;
  }
};

NtSecurityCalls ntSecurityCalls() {
  NtSecurityCalls calls{};
  calls.openProcessToken =
      ntdllFunction<decltype(calls.openProcessToken)>("NtOpenProcessToken");
  calls.queryInformationToken =
      ntdllFunction<decltype(calls.queryInformationToken)>(
          "NtQueryInformationToken");
  calls.querySecurityObject =
      ntdllFunction<decltype(calls.querySecurityObject)>(
          "NtQuerySecurityObject");
  calls.ownerOfDescriptor = ntdllFunction<decltype(calls.ownerOfDescriptor)>(
      "RtlGetOwnerSecurityDescriptor");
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
  if (status < 0) return errorOfStatus(status);
  const OwnedHandle owned(token);
  std::vector<unsigned char> buffer;
  status = filledBuffer(buffer, [&](void* data, ULONG size, ULONG* needed) {
    return nt.queryInformationToken(token, TokenUser, data, size, needed);
  });
  if (status < 0) return errorOfStatus(status);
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
  if (status < 0) return errorOfStatus(status);
  PSID owner = nullptr;
  BOOLEAN defaulted = FALSE;
  status = nt.ownerOfDescriptor(buffer.data(), &owner, &defaulted);
  if (status < 0) return errorOfStatus(status);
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

Outcome<FileOwner, SystemError> FileOwnerReader::ownerOf(HANDLE file) {
  // A volume that keeps no owners (FAT, exFAT) lets anyone put any file
  // there; whatever owner it reports vouches for nobody.
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags,
                                     nullptr, 0)) {
    return SystemError{GetLastError()};
  }
  if ((flags & FILE_PERSISTENT_ACLS) == 0) {
    return SystemError{ERROR_INVALID_OWNER};
  }
  const NtSecurityCalls nt = ntSecurityCalls();
  if (!nt.complete()) return SystemError{ERROR_PROC_NOT_FOUND};
  const auto owner = ownerSid(nt, file);
  if (owner.failed()) return owner.error();
  if (!user_) user_.emplace(currentUserSid(nt));
  if (user_->failed()) return user_->error();
  return ownerKind(owner.value(), user_->value());
}

}  // namespace orvex
