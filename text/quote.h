#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// `text` between double quotes with every byte that is not printable text
/// written as an escape, so that hostile bytes show plainly in messages.
/// Double quote and backslash are escaped; invalid UTF-8 bytes become \xHH.
std::string quoted(std::string_view text);

/// `text` as a message shows it: the quoted form without the surrounding
/// double quotes and without escaping double quote and backslash, so that a
/// Windows path reads as written, while control characters, invalid bytes,
/// direction-changing characters and every character that draws nothing
/// (drawsNothing, printable or not) show as escapes: the text stays on one
/// line and two different names never look the same.
std::string displayed(std::string_view text);

}  // namespace orvex
