/*
 * Decodes, checks and encodes UTF-8. decodeRune takes the length from the lead byte, then checks
 * the second byte's range and the remaining bytes while it gathers their bits. Validation repeats
 * that decoding until the first failure, so both accept the same sequences. appendUtf8 works the
 * other way and replaces what UTF-8 cannot encode.
 */
#include "text/utf8.h"

#include <cstddef>
#include <cstdint>

namespace orvex {

namespace {

constexpr DecodedRune invalidByte() {
  return {kReplacementCharacter, 1, false};
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The sequence length announced by a lead byte, or 0 when it starts none.
/// C0, C1 and F5..FF can only begin overlong or out-of-range forms.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

/// The allowed range of the second byte; narrower than 80..BF after the lead
/// bytes whose full range would admit overlongs, surrogates or > U+10FFFF.
bool secondByteFits(unsigned char lead, unsigned char second) {
  // For example, E0 80 would begin an overlong form, ED A0 the surrogate D800, F0 80 an overlong
  // form and F4 90 the value 0x110000.
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return isContinuation(second);
  }
}

}  // namespace

DecodedRune decodeRune(std::string_view bytes) {
  if (bytes.empty()) return invalidByte();
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const int length = sequenceLength(lead);
  if (length == 1) return {lead, 1, true};
  // The size must be checked before the bytes after the lead are read.
  if (length == 0 || bytes.size() < static_cast<std::size_t>(length)) {
    return invalidByte();
  }
  if (!secondByteFits(lead, static_cast<unsigned char>(bytes[1]))) {
    return invalidByte();
  }
  // Indexed by sequence length; lengths 0 and 1 have already returned. E2 82 AC starts as 0x2,
  // grows to 0x82 and ends as 0x20AC.
  static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t value = lead & kLeadMask[length];
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!isContinuation(byte)) return invalidByte();
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length, true};
}

bool isValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const DecodedRune rune = decodeRune(bytes);
    // Test the flag, not the value: a correctly encoded U+FFFD (EF BF BD) is valid text.
    if (!rune.valid) return false;
    bytes.remove_prefix(static_cast<std::size_t>(rune.width));
  }
  return true;
}

bool isNulFreeUtf8(std::string_view text) {
  return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

void appendUtf8(std::string& out, char32_t codePoint) {
  // Replacement comes before the length is chosen, so these values take the three-byte branch as
  // EF BF BD.
  if (isHighSurrogate(codePoint) || isLowSurrogate(codePoint) ||
      codePoint > 0x10FFFF) {
    codePoint = kReplacementCharacter;
  }
  auto put = [&out](std::uint32_t byte) {
    out.push_back(static_cast<char>(byte));
  };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace orvex
