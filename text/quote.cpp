#include "text/quote.h"

#include <cstdint>

#include "text/printable.h"
#include "text/utf8.h"

namespace orvex {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

/// Appends a backslash, `letter` and `digits` small hexadecimal digits.
void appendHexEscape(std::string& out, char letter, std::uint32_t value,
                     int digits) {
  out.push_back('\\');
  out.push_back(letter);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

/// The letter of the short escape for a control character, or 0 if none.
char controlEscapeLetter(char32_t codePoint) {
  switch (codePoint) {
    case U'\a':
      return 'a';
    case U'\b':
      return 'b';
    case U'\f':
      return 'f';
    case U'\n':
      return 'n';
    case U'\r':
      return 'r';
    case U'\t':
      return 't';
    case U'\v':
      return 'v';
    default:
      return 0;
  }
}

/// Whether double quote and backslash are escaped too (the quoted form) or
/// written as themselves (the display form).
enum class Delimiters { Escaped, Plain };

/// Appends a validly decoded code point: as itself when printable, otherwise
/// as the shortest escape that names it.
void appendCodePoint(std::string& out, char32_t codePoint,
                     std::string_view encoded, Delimiters delimiters) {
  if ((codePoint == U'"' || codePoint == U'\\') &&
      delimiters == Delimiters::Escaped) {
    out.push_back('\\');
    out.push_back(static_cast<char>(codePoint));
  } else if (isPrintable(codePoint)) {
    out.append(encoded);
  } else if (const char letter = controlEscapeLetter(codePoint)) {
    out.push_back('\\');
    out.push_back(letter);
  } else if (codePoint < 0x20 || codePoint == 0x7F) {
    appendHexEscape(out, 'x', codePoint, 2);
  } else if (codePoint <= 0xFFFF) {
    appendHexEscape(out, 'u', codePoint, 4);
  } else {
    appendHexEscape(out, 'U', codePoint, 8);
  }
}

/// Appends every character of `text`, escaped where it is not printable.
void appendEscaped(std::string& out, std::string_view text,
                   Delimiters delimiters) {
  while (!text.empty()) {
    const DecodedRune rune = decodeRune(text);
    if (rune.valid) {
      appendCodePoint(out, rune.value, text.substr(0, rune.width), delimiters);
    } else {
      appendHexEscape(out, 'x', static_cast<unsigned char>(text[0]), 2);
    }
    text.remove_prefix(rune.width);
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  appendEscaped(out, text, Delimiters::Escaped);
  out.push_back('"');
  return out;
}

std::string displayed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, Delimiters::Plain);
  return out;
}

}  // namespace orvex
