#pragma once

#include <map>
#include <optional>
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

/// `text` percent-decoded, "+" read as a space when `plusIsSpace`; nothing
/// when a "%" lacks two hexadecimal digits.
std::optional<std::string> percentDecoded(std::string_view text,
                                          bool plusIsSpace);

}  // namespace orvex
