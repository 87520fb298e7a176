#include "text/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace orvex {
namespace {

using namespace std::string_view_literals;

struct ToUtf16Case {
  const char* name;
  std::string_view utf8;
  std::u16string_view utf16;
};

TEST(Utf8ToUtf16Test, Converts) {
  const ToUtf16Case cases[] = {
      {"Empty", ""sv, u""sv},
      {"Ascii", "D:\\Apps\\Tool"sv, u"D:\\Apps\\Tool"sv},
      {"Chinese", "\xE7\xA8\x8B\xE5\xBA\x8F"sv, u"\u7A0B\u5E8F"sv},
      {"AstralBecomesPair", "\xF0\x9F\x98\x80"sv, u"\xD83D\xDE00"sv},
      {"NulKept", "a\0b"sv, u"a\0b"sv},
      {"LoneContinuation", "a\x80z"sv, u"a\xFFFDz"sv},
      {"InvalidLeadByte", "\xFF"sv, u"\xFFFD"sv},
      {"OverlongEachByte", "\xC0\xAF"sv, u"\xFFFD\xFFFD"sv},
      {"EncodedSurrogateEachByte", "\xED\xA0\x80"sv, u"\xFFFD\xFFFD\xFFFD"sv},
      {"CutOffBeforeAscii", "\xE4\xB8Z"sv, u"\xFFFD\xFFFDZ"sv},
      {"CutOffAtEnd", "x\xF0\x9F\x98"sv, u"x\xFFFD\xFFFD\xFFFD"sv},
      {"AboveMaximum", "\xF4\x90\x80\x80"sv, u"\xFFFD\xFFFD\xFFFD\xFFFD"sv}};
  for (const ToUtf16Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
  }
}

struct ToUtf8Case {
  const char* name;
  std::u16string_view utf16;
  std::string_view utf8;
};

TEST(Utf16ToUtf8Test, Converts) {
  const ToUtf8Case cases[] = {
      {"Empty", u""sv, ""sv},
      {"Ascii", u"orvex://x?dir=a b"sv, "orvex://x?dir=a b"sv},
      {"TwoAndThreeBytes", u"\u00E9\u7A0B\uFFFF"sv,
       "\xC3\xA9\xE7\xA8\x8B\xEF\xBF\xBF"sv},
      {"PairJoined", u"\xD83D\xDE00"sv, "\xF0\x9F\x98\x80"sv},
      {"HighestPair", u"\xDBFF\xDFFF"sv, "\xF4\x8F\xBF\xBF"sv},
      {"NulKept", u"a\0b"sv, "a\0b"sv},
      {"HighAtEnd", u"a\xD83D"sv, "a\xEF\xBF\xBD"sv},
      {"HighBeforeAscii", u"\xD83Dz"sv, "\xEF\xBF\xBDz"sv},
      {"TwoHighsThenLow", u"\xD83D\xD83D\xDE00"sv,
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"sv},
      {"LoneLow", u"\xDE00"sv, "\xEF\xBF\xBD"sv},
      {"ReversedPair", u"\xDE00\xD83D"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv}};
  for (const ToUtf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf16ToUtf8KeepingLoneSurrogates, WritesThemAsInvalidBytes) {
  struct Case {
    std::u16string_view utf16;
    std::string_view utf8;
    bool valid;
  };
  const Case cases[] = {
      {u"D:\\\u5E94\xD83D\xDE00"sv, "D:\\\xE5\xBA\x94\xF0\x9F\x98\x80"sv, true},
      {u"a\xD800"sv, "a\xED\xA0\x80"sv, false},
      {u"\xDFFFz"sv, "\xED\xBF\xBFz"sv, false},
      {u"\xDE00\xD83D"sv, "\xED\xB8\x80\xED\xA0\xBD"sv, false},
  };
  for (const Case& c : cases) {
    const std::string utf8 = utf16ToUtf8KeepingLoneSurrogates(c.utf16);
    EXPECT_EQ(utf8, c.utf8);
    EXPECT_EQ(isValidUtf8(utf8), c.valid);
  }
}

// Every Unicode scalar value survives the trip to UTF-16 and back, so a path
// read from the command line and handed back to the system is not altered.
TEST(Utf16RoundTrip, EveryScalarValue) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    appendUtf8(utf8, c);
    const std::u16string utf16 = utf8ToUtf16(utf8);
    ASSERT_EQ(utf16.size(), c < 0x10000 ? 1u : 2u)
        << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(utf16ToUtf8(utf16), utf8)
        << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace orvex
