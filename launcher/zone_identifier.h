#pragma once

#include <cstddef>
#include <string_view>

namespace orvex {

/// What Windows appends to a file's path to name the stream in which a
/// browser marks a downloaded file ("the Mark of the Web").
inline constexpr std::string_view kZoneIdentifierStream = ":Zone.Identifier";

/// The most bytes of that stream the launcher reads; a larger one is no mark
/// a browser wrote and is not trusted.
inline constexpr std::size_t kMaxZoneIdentifierSize = 64 * 1024;

/// True when the Zone.Identifier text `mark` says the file came from this
/// computer, the local intranet or a trusted site: a [ZoneTransfer] section
/// gives a ZoneId, and every ZoneId of every such section is 0, 1 or 2.
/// Only a mark the launcher reads exactly as Windows does can be trusted:
/// lines ended by LF or CRLF, each blank, a section header that is exactly
/// "[Name]" or a "key=value" line, with no control character anywhere (a
/// UTF-8 byte-order mark may lead). Anything else, as much as the internet
/// (3) or restricted sites (4), is false.
bool isFromTrustedZone(std::string_view mark);

}  // namespace orvex
