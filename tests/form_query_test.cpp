#include "launcher/form_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvex {
namespace {

struct FormCase {
  std::string rawQuery;
  FormValues expected;
};

TEST(DecodeFormQuery, SplitsDecodesAndDropsBadPieces) {
  const std::vector<FormCase> cases = {
      {"", {}},
      {"a=1&b=2&a=3", {{"a", {"1", "3"}}, {"b", {"2"}}}},
      {"a+b=c+d", {{"a b", {"c d"}}}},
      {"k=%2B%26%3D%25", {{"k", {"+&=%"}}}},
      {"k=%e4%B8%ad", {{"k", {"\xe4\xb8\xad"}}}},
      {"k=%00", {{"k", {std::string("\0", 1)}}}},
      {"a", {{"a", {""}}}},
      {"=v", {{"", {"v"}}}},
      {"a==b", {{"a", {"=b"}}}},
      {"&&a=1&", {{"a", {"1"}}}},
      // A broken escape in key or value drops only its own piece.
      {"k=%41%zz&ok=1", {{"ok", {"1"}}}},
      {"%zz=1&ok=2", {{"ok", {"2"}}}},
      {"k=100%&k=%4&ok=3", {{"ok", {"3"}}}},
      // A ";" anywhere in a piece drops the piece, not the rest of the query.
      {"a;b=1&c=2", {{"c", {"2"}}}},
      {"c=1;d=2", {}},
      {"dir=D:\\Apps?x=/y", {{"dir", {"D:\\Apps?x=/y"}}}},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(decodeFormQuery(c.rawQuery), c.expected) << c.rawQuery;
  }
}

struct DecodeCase {
  std::string text;
  bool plusIsSpace;
  bool ok;
  std::string expected;
};

TEST(PercentDecoded, DecodesEscapesAndRefusesBrokenOnes) {
  const std::vector<DecodeCase> cases = {
      {"a+b", false, true, "a+b"},       {"a+b", true, true, "a b"},
      {"%41%7a%5A", false, true, "AzZ"}, {"%2B", true, true, "+"},
      {"%ff", false, true, "\xff"},      {"", false, true, ""},
      {"%", false, false, ""},           {"%4", false, false, ""},
      {"%g0", false, false, ""},         {"%0g", false, false, ""},
      {"ab%", true, false, ""},          {"%%41", false, false, ""},
  };
  for (const DecodeCase& c : cases) {
    const std::optional<std::string> decoded =
        percentDecoded(c.text, c.plusIsSpace);
    EXPECT_EQ(decoded.has_value(), c.ok) << c.text;
    if (c.ok && decoded) {
      EXPECT_EQ(*decoded, c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvex
