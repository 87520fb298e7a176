#include "launcher/messages.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(FormatMessage, FillsPlaceholdersInTurnAndNeverRescansInsertedText) {
  struct Case {
    std::string_view format;
    std::initializer_list<std::string_view> args;
    std::string expected;
  };
  const Case cases[] = {
      {"不识别的协议: %s", {""}, "不识别的协议: "},
      {"已启动: %s (PID: %d)\n",
       {"D:\\a b\\x.exe", "17"},
       "已启动: D:\\a b\\x.exe (PID: 17)\n"},
      {"启动失败: %v", {"chdir C:\\%s: %d"}, "启动失败: chdir C:\\%s: %d"},
      {"100%% %s", {"x"}, "100% x"},
      {"lone %s and %s", {"one"}, "lone one and %s"},
      {"trailing %", {}, "trailing %"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatMessage(c.format, c.args), c.expected) << c.format;
  }
}

TEST(FatalReportLine, PadsEveryFieldAndEndsInOneLineFeed) {
  EXPECT_EQ(fatalReportLine({2027, 1, 2, 3, 4, 5}, "缺少参数"),
            "2027/01/02 03:04:05 缺少参数\n");
  EXPECT_EQ(fatalReportLine({2026, 12, 31, 23, 59, 58}, "done\n"),
            "2026/12/31 23:59:58 done\n");
  EXPECT_EQ(fatalReportLine({2026, 1, 1, 0, 0, 0}, ""),
            "2026/01/01 00:00:00 \n");
}

TEST(DialogText, CutsLongTextsToAtMost512Characters) {
  const std::string ch = "中";  // one character, three bytes
  auto repeated = [](const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  const std::string ellipsis = "\u2026";
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"程序不存在: D:\\x", "程序不存在: D:\\x"},
      {repeated(ch, 512), repeated(ch, 512)},
      {repeated(ch, 513), repeated(ch, 511) + ellipsis},
      {repeated("a", 511) + "\U0001F600\U0001F600",
       repeated("a", 511) + ellipsis},
      {repeated("a", 5000), repeated("a", 511) + ellipsis},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialogText(c.text), c.expected) << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace orvex
