#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvex {
namespace {

using namespace std::string_view_literals;

struct DecodeCase {
  const char* name;
  std::string_view bytes;
  char32_t value;
  int width;
  bool valid;
};

TEST(DecodeRuneTest, DecodesFrontCodePoint) {
  const DecodeCase cases[] = {
      // Valid forms at the edges of each length.
      {"Nul", "\0"sv, 0x00, 1, true},
      {"Ascii", "Az"sv, 'A', 1, true},
      {"AsciiDel", "\x7f"sv, 0x7F, 1, true},
      {"TwoByteLowest", "\xc2\x80"sv, 0x80, 2, true},
      {"TwoByteHighest", "\xdf\xbf"sv, 0x7FF, 2, true},
      {"ThreeByteLowest", "\xe0\xa0\x80"sv, 0x800, 3, true},
      {"BeforeSurrogates", "\xed\x9f\xbf"sv, 0xD7FF, 3, true},
      {"AfterSurrogates", "\xee\x80\x80"sv, 0xE000, 3, true},
      {"ReplacementItself", "\xef\xbf\xbd"sv, 0xFFFD, 3, true},
      {"ThreeByteHighest", "\xef\xbf\xbf"sv, 0xFFFF, 3, true},
      {"FourByteLowest", "\xf0\x90\x80\x80"sv, 0x10000, 4, true},
      {"Emoji", "\xf0\x9f\x98\x80!"sv, 0x1F600, 4, true},
      {"FourByteHighest", "\xf4\x8f\xbf\xbf"sv, 0x10FFFF, 4, true},
      // Overlong forms.
      {"OverlongC0", "\xc0\x80"sv, 0xFFFD, 1, false},
      {"OverlongC1", "\xc1\xbf"sv, 0xFFFD, 1, false},
      {"OverlongThree", "\xe0\x9f\xbf"sv, 0xFFFD, 1, false},
      {"OverlongFour", "\xf0\x8f\xbf\xbf"sv, 0xFFFD, 1, false},
      // Surrogates and values beyond U+10FFFF.
      {"SurrogateHigh", "\xed\xa0\x80"sv, 0xFFFD, 1, false},
      {"SurrogateLow", "\xed\xbf\xbf"sv, 0xFFFD, 1, false},
      {"Above10FFFF", "\xf4\x90\x80\x80"sv, 0xFFFD, 1, false},
      {"LeadF5", "\xf5\x80\x80\x80"sv, 0xFFFD, 1, false},
      {"LeadFF", "\xff"sv, 0xFFFD, 1, false},
      // Cut-off and broken sequences.
      {"CutTwo", "\xc3"sv, 0xFFFD, 1, false},
      {"CutThree", "\xe4\xb8"sv, 0xFFFD, 1, false},
      {"CutFour", "\xf0\x9f\x98"sv, 0xFFFD, 1, false},
      {"ThirdNotContinuation", "\xe4\xb8!x"sv, 0xFFFD, 1, false},
      {"FourthNotContinuation", "\xf0\x9f\x98\xc3\xa9"sv, 0xFFFD, 1, false},
      {"LoneContinuation", "\x80"sv, 0xFFFD, 1, false},
      {"LastContinuation", "\xbf\x41"sv, 0xFFFD, 1, false}};
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedRune rune = decodeRune(c.bytes);
    EXPECT_EQ(rune.value, c.value);
    EXPECT_EQ(rune.width, c.width);
    EXPECT_EQ(rune.valid, c.valid);
  }
}

TEST(DecodeRuneTest, InvalidPrefixLeavesFollowingTextDecodable) {
  // After a cut-off lead byte, the byte that interrupted it decodes normally.
  const std::string_view text = "\xe4\xb8\xc3\xa9"sv;
  const DecodedRune first = decodeRune(text);
  ASSERT_FALSE(first.valid);
  const DecodedRune second = decodeRune(text.substr(first.width));
  EXPECT_FALSE(second.valid);  // \xb8 is a lone continuation
  const DecodedRune third = decodeRune(text.substr(2));
  EXPECT_TRUE(third.valid);
  EXPECT_EQ(third.value, U'\u00e9');
}

TEST(AppendUtf8Test, RoundTripsEveryScalarValue) {
  std::string out;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    out.clear();
    appendUtf8(out, cp);
    const DecodedRune rune = decodeRune(out);
    ASSERT_TRUE(rune.valid) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(rune.value, cp);
    ASSERT_EQ(static_cast<std::size_t>(rune.width), out.size());
  }
}

TEST(AppendUtf8Test, NonScalarValuesBecomeReplacement) {
  for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000},
                      char32_t{0xFFFFFFFF}}) {
    std::string out = "x";
    appendUtf8(out, cp);
    EXPECT_EQ(out, "x\xef\xbf\xbd") << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace orvex
