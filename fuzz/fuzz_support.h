#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Independent oracles shared by the fuzz targets. They are written apart from
// the launcher's own text helpers, and read the Unicode database itself
// rather than the launcher's table made from it, so that a fault there
// cannot hide itself.
namespace orvex::fuzz {

/// Ends the run with `what` on standard error when `holds` is false, so that
/// libFuzzer records the input as a crash.
void require(bool holds, const char* what, std::string_view input);

/// Length of the well-formed UTF-8 sequence at the front of `bytes` and its
/// code point, or nothing when the first byte starts no such sequence.
struct Scalar {
  char32_t value;
  std::size_t length;
};
std::optional<Scalar> scalarAt(std::string_view bytes);

/// True when `text` is well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view text);

/// `bytes` with each byte that starts no well-formed sequence replaced by
/// U+FFFD, one replacement per byte.
std::string withReplacements(std::string_view bytes);

/// True when every code point of `text` is printable text: the ASCII space
/// or a letter, mark, number, punctuation or symbol, as the general
/// categories in the Unicode database on this machine say (Debian's
/// unicode-data, read once from /usr/share/unicode/UnicodeData.txt). False
/// for invalid UTF-8.
bool isPrintableText(std::string_view text);

/// True when `codePoint` draws nothing: listed as Default_Ignorable_Code_Point
/// in the Unicode database on this machine (Debian's unicode-data, read once
/// from /usr/share/unicode/DerivedCoreProperties.txt), or U+2800, the blank
/// braille cell.
bool drawsNothing(char32_t codePoint);

/// The result of reading a quoted-form text back.
struct QuotedRead {
  std::string bytes;       ///< the bytes the quoted form names
  std::size_t length = 0;  ///< bytes of the quoted form, both quotes included
  /// Offsets into `bytes` of the high bytes that were written as \xHH.
  std::vector<std::size_t> escapedHighBytes;
};

/// Reads the quoted form at the front of `text` (which starts with '"').
/// Refuses raw control bytes, invalid UTF-8, non-printable raw code points,
/// unknown escapes and escapes that a printable raw character would have
/// served; on refusal `why` says what was wrong.
std::optional<QuotedRead> readQuoted(std::string_view text, std::string* why);

}  // namespace orvex::fuzz
