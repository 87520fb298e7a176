/*
 * Converts text between UTF-8 and UTF-16, one code point at a time, with decoding and encoding of
 * UTF-8 left to decodeRune and appendUtf8. Both UTF-16 to UTF-8 functions share one loop and
 * differ only in how it writes an unpaired surrogate. No input is rejected.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace orvex {
namespace {

void appendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
    return;
  }
  // The 20 bits left after the subtraction split into two halves of ten: U+1F600 gives 0xF600,
  // hence D83D and DE00.
  const char32_t offset = codePoint - 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

/// What becomes of an unpaired surrogate on the way to UTF-8.
enum class LoneSurrogate { Replaced, Kept };

std::string toUtf8(std::u16string_view text, LoneSurrogate lone) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() &&
        isLowSurrogate(text[i + 1])) {
      appendUtf8(out, combineSurrogates(unit, text[i + 1]));
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      if (lone == LoneSurrogate::Kept) {
        // Encoded by hand because appendUtf8 would turn the surrogate into U+FFFD; D800 becomes ED
        // A0 80.
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
      } else {
        appendUtf8(out, kReplacementCharacter);
      }
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const DecodedRune rune = decodeRune(text);
    appendUtf16(out, rune.value);  // U+FFFD for a byte that is not UTF-8
    // The width is at least 1 even for an invalid byte, so the loop ends.
    text.remove_prefix(static_cast<std::size_t>(rune.width));
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  return toUtf8(text, LoneSurrogate::Replaced);
}

std::string utf16ToUtf8KeepingLoneSurrogates(std::u16string_view text) {
  return toUtf8(text, LoneSurrogate::Kept);
}

}  // namespace orvex
