#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

/// Decoded query: each key with its values in order of appearance.
using FormValues = std::map<std::string, std::vector<std::string>>;

/// Decodes a raw query as "&"-separated form pairs ("+" is a space, "%HH" a
/// byte). Pieces holding ";", empty pieces and pieces with a broken escape are
/// dropped silently.
FormValues decodeFormQuery(std::string_view rawQuery);

/// Percent-decodes `text`; "+" becomes a space when `plusIsSpace`. Returns
/// false, leaving `out` unspecified, when a "%" lacks two hex digits.
bool percentDecode(std::string_view text, bool plusIsSpace, std::string* out);

}  // namespace orvex
