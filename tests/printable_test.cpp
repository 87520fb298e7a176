#include "text/printable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

namespace orvex {
namespace {

struct PrintableCase {
  char32_t codePoint;
  bool printable;
};

void PrintTo(const PrintableCase& c, std::ostream* os) {
  *os << "U+" << std::hex << static_cast<unsigned>(c.codePoint);
}

class IsPrintableTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(IsPrintableTest, MatchesCategoryBoundaries) {
  EXPECT_EQ(isPrintable(GetParam().codePoint), GetParam().printable)
      << std::hex << static_cast<unsigned>(GetParam().codePoint);
}

// Edges of the lookup: before the first range, both ends of ranges, the
// split between the two tables and past the last range.
INSTANTIATE_TEST_SUITE_P(
    Table, IsPrintableTest,
    testing::Values(PrintableCase{0x0000, false}, PrintableCase{0x001F, false},
                    PrintableCase{0x0020, true}, PrintableCase{0x0021, true},
                    PrintableCase{0x007E, true}, PrintableCase{0x007F, false},
                    PrintableCase{0x00A0, false}, PrintableCase{0x00A1, true},
                    PrintableCase{0x3400, true}, PrintableCase{0x4DBF, true},
                    PrintableCase{0xD7A3, true}, PrintableCase{0xD800, false},
                    PrintableCase{0xFFFD, true}, PrintableCase{0xFFFF, false},
                    PrintableCase{0x10000, true}, PrintableCase{0x323AF, true},
                    PrintableCase{0x323B0, false}, PrintableCase{0xE0100, true},
                    PrintableCase{0xE01EF, true}, PrintableCase{0xE01F0, false},
                    PrintableCase{0x10FFFF, false},
                    PrintableCase{0x110000, false},
                    PrintableCase{0xFFFFFFFF, false}));

TEST(DrawsNothing, CoversTheBlankCharactersAndTheirNeighboursNot) {
  const std::pair<char32_t, bool> cases[] = {
      {U'A', false},   {0x00AD, true},  {0x115E, false},  {0x115F, true},
      {0x1160, true},  {0x1161, false}, {0x27FF, false},  {0x2800, true},
      {0x2801, false}, {0x3164, true},  {0xFE0F, true},   {0xFFA0, true},
      {0xE0041, true}, {0xE0FFF, true}, {0xE1000, false}, {0x10FFFF, false},
  };
  for (const auto& [codePoint, blank] : cases) {
    EXPECT_EQ(drawsNothing(codePoint), blank)
        << std::hex << static_cast<unsigned>(codePoint);
  }
}

}  // namespace
}  // namespace orvex
