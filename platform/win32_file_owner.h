#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace orvex {

/// A security identifier as its bytes: revision, count, authority and
/// sub-authorities, as Windows lays it out.
using SidBytes = std::vector<unsigned char>;

/// The bytes of the SID at `sid`.
SidBytes sidBytes(const void* sid);

/// What kind of owner `owner` is for a launcher run by `user`: the user
/// itself, SYSTEM, the Administrators group, TrustedInstaller, or Other.
FileOwner ownerKind(const SidBytes& owner, const SidBytes& user);

/// Reads who owns open files, for the user running the launcher, whose
/// identity it asks of the system once however many owners it reads.
class FileOwnerReader {
 public:
  /// Who owns the open `file` (opened with READ_CONTROL), or the system's
  /// error; ERROR_INVALID_OWNER on a volume that keeps no owners.
  Outcome<FileOwner, SystemError> ownerOf(HANDLE file);

 private:
  std::optional<Outcome<SidBytes, SystemError>> user_;
};

}  // namespace orvex
