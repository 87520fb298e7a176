#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// What stands in for a byte or code unit that encodes no character.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool isHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// The code point that a UTF-16 high and low surrogate pair stands for.
constexpr char32_t combineSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

/// One code point read from the front of a UTF-8 text.
struct DecodedRune {
  char32_t value = 0;  ///< the code point; U+FFFD when not valid
  int width = 0;       ///< bytes consumed: 1..4, and 1 for an invalid byte
  bool valid = false;  ///< false for a byte that starts no valid sequence
};

/// Decodes the code point at the front of `bytes`, which must not be empty.
/// Overlong forms, surrogates, values above U+10FFFF and cut-off sequences are
/// invalid, and then exactly one byte is consumed.
DecodedRune decodeRune(std::string_view bytes);

/// True when every byte of `bytes` belongs to a valid UTF-8 sequence.
bool isValidUtf8(std::string_view bytes);

/// True when `text` is valid UTF-8 and holds no NUL byte: it turns into
/// UTF-16 and back as exactly itself, and no C string cuts it short.
bool isNulFreeUtf8(std::string_view text);

/// Appends the UTF-8 encoding of `codePoint`; surrogates and values above
/// U+10FFFF are appended as U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace orvex
