#include "text/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {
namespace {

using Args = std::vector<std::string>;

TEST(QuoteCommandLineArgument, QuotesOnlyWhatSplittingWouldChange) {
  struct QuoteCase {
    std::string_view arg;
    std::string_view expected;
  };
  const QuoteCase cases[] = {
      {"D:\\Apps\\Tool\\corvane-desk.exe", "D:\\Apps\\Tool\\corvane-desk.exe"},
      {"", "\"\""},
      {"C:\\My Apps\\corvane-desk.exe", "\"C:\\My Apps\\corvane-desk.exe\""},
      {"a\tb", "\"a\tb\""},
      {"a\"b", "a\\\"b"},
      {"a \"b\"", "\"a \\\"b\\\"\""},
      {"a\\\"b", "a\\\\\\\"b"},
      {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},
      {"a b\\", "\"a b\\\\\""},
      {"a b\\\\", "\"a b\\\\\\\\\""},
      {"a\\b c\\d", "\"a\\b c\\d\""},
      {"ab\\", "ab\\"},
      {"\"", "\\\""},
      {"D:\\\xE5\xB7\xA5\xE5\x85\xB7\\corvane-desk.exe",
       "D:\\\xE5\xB7\xA5\xE5\x85\xB7\\corvane-desk.exe"},
      {"D:\\\xE6\x88\x91\xE7\x9A\x84 \xE5\xB7\xA5\xE5\x85\xB7",
       "\"D:\\\xE6\x88\x91\xE7\x9A\x84 \xE5\xB7\xA5\xE5\x85\xB7\""},
      {"a\nb", "a\nb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteCommandLineArgument(c.arg), c.expected) << c.arg;
  }
}

struct SplitCase {
  std::string_view line;
  Args expected;
};

void expectSplits(const std::vector<SplitCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(splitCommandLine(c.line), c.expected) << c.line;
  }
}

TEST(SplitCommandLine, FollowsTheRuntimeRulesForLaterArguments) {
  expectSplits({
      // The runtime library's documented examples.
      {"prog \"abc\" d e", {"prog", "abc", "d", "e"}},
      {"prog a\\\\\\b d\"e f\"g h", {"prog", "a\\\\\\b", "de fg", "h"}},
      {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
      {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
      {"prog a\"b\"\" c d", {"prog", "ab\" c d"}},
      // Blanks, empty and unfinished arguments.
      {"prog \t a \t\tb  ", {"prog", "a", "b"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog \"\"\"\"", {"prog", "\""}},
      {"prog \"unfinished arg", {"prog", "unfinished arg"}},
      {"prog trailing\\", {"prog", "trailing\\"}},
      {"prog \\\\\\\\", {"prog", "\\\\\\\\"}},
      {"prog a\"\"b", {"prog", "ab"}},
      {"prog \"a\nb\"", {"prog", "a\nb"}},
  });
}

TEST(SplitCommandLine, TakesTheProgramNameWithoutEscapes) {
  expectSplits({
      {"", {}},
      {"prog", {"prog"}},
      {"C:\\Tools\\orvex-launcher.exe orvex://x",
       {"C:\\Tools\\orvex-launcher.exe", "orvex://x"}},
      {"\"C:\\Program Files\\orvex-launcher.exe\" \"orvex://x?dir=D:\\My "
       "Apps\"",
       {"C:\\Program Files\\orvex-launcher.exe", "orvex://x?dir=D:\\My Apps"}},
      {"\"C:\\dir\\\" a", {"C:\\dir\\", "a"}},
      {"C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},
      {"\"a b\"c d", {"a b", "c", "d"}},
      {"\"unfinished name", {"unfinished name"}},
      {" leading", {"", "leading"}},
      {"\t", {""}},
  });
}

TEST(SplitCommandLine, GivesBackEveryQuotedArgument) {
  const std::vector<char> alphabet = {'a', ' ', '\t', '"', '\\', '\xE5'};
  std::vector<std::string> level = {""};
  for (int length = 0; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const std::string& arg : level) {
      const std::string line = "prog " + quoteCommandLineArgument(arg);
      const Args split = splitCommandLine(line);
      ASSERT_EQ(split.size(), 2u) << line;
      ASSERT_EQ(split[1], arg) << line;
      for (const char c : alphabet) next.push_back(arg + c);
    }
    level = std::move(next);
  }
}

}  // namespace
}  // namespace orvex
