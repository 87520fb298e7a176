#pragma once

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

}  // namespace orvex
