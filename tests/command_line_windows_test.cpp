// The quoted form read back by Windows itself (under Wine on Linux): the
// system's CommandLineToArgvW, not the project's own splitter, must give
// back each quoted argument and each quoted program path exactly.
#include <gtest/gtest.h>
#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/command_line.h"

namespace orvex {
namespace {

/// The UTF-16 form of the UTF-8 `text`, converted by the system.
std::wstring systemWide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                        text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size,
                      wide.data(), units);
  return wide;
}

/// The arguments the system reads in `commandLine`.
std::vector<std::wstring> systemSplit(std::string_view commandLine) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(systemWide(commandLine).c_str(), &count);
  if (args == nullptr) return {};
  std::vector<std::wstring> split(args, args + count);
  LocalFree(args);
  return split;
}

// Later arguments follow the escaping rules: quotes, backslashes before them,
// blanks and the end of the argument are where quoting goes wrong.
TEST(QuotedArgument, SplitsBackWholeBySystem) {
  struct Case {
    const char* name;
    std::string_view arg;
  };
  const Case cases[] = {
      {"empty", ""},
      {"plain", "plain"},
      {"space", "a b"},
      {"tab", "a\tb"},
      {"blanks around", "  a b\t"},
      {"line break", "a\nb"},
      {"quote inside", "a\"b"},
      {"lone quote", "\""},
      {"two quotes", "\"\""},
      {"quoted words", "\"a b\" c"},
      {"backslash before a quote", "a\\\"b"},
      {"two backslashes before a quote", "a\\\\\"b"},
      {"three backslashes before a quote, space", "a\\\\\\\"b c"},
      {"backslashes not before a quote", "C:\\a\\\\b c\\d"},
      {"lone backslash", "\\"},
      {"trailing backslash", "trailing\\"},
      {"trailing backslash, space", "D:\\My Apps\\"},
      {"trailing backslashes, space", "D:\\My Apps\\\\\\"},
      {"share with a trailing backslash", "\\\\server\\share\\a b\\"},
      {"Chinese with spaces",
       "D:\\\xE5\xBA\x94\xE7\x94\xA8 \xE7\x9B\xAE\xE5\xBD"
       "\x95\\\xE6\x96\xB0 \xE7\x89\x88"},
      {"outside the BMP", "D:\\\xF0\x9F\x98\x80 x\\\""},
  };
  for (const Case& c : cases) {
    const std::string line = "prog " + quoteCommandLineArgument(c.arg);
    const std::vector<std::wstring> split = systemSplit(line);
    ASSERT_EQ(split.size(), 2u) << c.name << ": " << line;
    EXPECT_EQ(split[1], systemWide(c.arg)) << c.name << ": " << line;
  }
}

// The launcher hands the companion its own path, quoted, as the whole
// command line; argument 0 knows no escapes, and a program path holds no
// quote and ends in the program's name.
TEST(QuotedProgramPath, SplitsBackWholeBySystem) {
  struct Case {
    const char* name;
    std::string_view path;
  };
  const Case cases[] = {
      {"plain", "D:\\Apps\\Tool\\corvane-desk.exe"},
      {"space", "C:\\My Apps\\corvane-desk.exe"},
      {"run of backslashes", "D:\\a\\\\\\b c\\corvane-desk.exe"},
      {"extended-length form", "\\\\?\\D:\\long folder\\corvane-desk.exe"},
      {"share", "\\\\server\\share\\a b\\corvane-desk.exe"},
      {"Chinese with spaces",
       "D:\\\xE5\xBA\x94\xE7\x94\xA8 \xE7\x9B\xAE\xE5\xBD"
       "\x95\\corvane-desk.exe"},
  };
  for (const Case& c : cases) {
    const std::string line = quoteCommandLineArgument(c.path);
    const std::vector<std::wstring> split = systemSplit(line);
    ASSERT_EQ(split.size(), 1u) << c.name << ": " << line;
    EXPECT_EQ(split[0], systemWide(c.path)) << c.name << ": " << line;
  }
}

}  // namespace
}  // namespace orvex
