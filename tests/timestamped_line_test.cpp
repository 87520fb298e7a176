#include "text/timestamped_line.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

TEST(TimestampedLine, PadsEveryFieldAndEndsInOneLineFeed) {
  struct Case {
    LocalTime time;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {{2027, 1, 2, 3, 4, 5}, "缺少参数", "2027/01/02 03:04:05 缺少参数\n"},
      {{2026, 12, 31, 23, 59, 58}, "done\n", "2026/12/31 23:59:58 done\n"},
      {{2026, 1, 1, 0, 0, 0}, "", "2026/01/01 00:00:00 \n"},
      // Beyond the widths, as printf's "%04d" and "%02d" write them.
      {{30827, 12, 31, 9, 7, 123}, "x", "30827/12/31 09:07:123 x\n"},
      {{-5, 0, 1, 0, 0, -1}, "x", "-005/00/01 00:00:-1 x\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timestampedLine(c.time, c.text), c.line) << c.text;
  }
}

}  // namespace
}  // namespace orvex
