#include "text/printable.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

struct PrintableCase {
  char32_t codePoint;
  bool printable;
};

TEST(IsPrintableTest, MatchesCategoryBoundaries) {
  // Edges of the lookup: before the first range, both ends of ranges, the
  // split between the two tables and past the last range.
  const PrintableCase cases[] = {
      {0x0000, false},   {0x001F, false},    {0x0020, true},
      {0x0021, true},    {0x007E, true},     {0x007F, false},
      {0x00A0, false},   {0x00A1, true},     {0x3400, true},
      {0x4DBF, true},    {0xD7A3, true},     {0xD800, false},
      {0xFFFD, true},    {0xFFFF, false},    {0x10000, true},
      {0x323AF, true},   {0x323B0, false},   {0xE0100, true},
      {0xE01EF, true},   {0xE01F0, false},   {0x10FFFF, false},
      {0x110000, false}, {0xFFFFFFFF, false}};
  for (const PrintableCase& c : cases) {
    EXPECT_EQ(isPrintable(c.codePoint), c.printable)
        << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

TEST(DrawsNothing, CoversTheBlankCharactersAndTheirNeighboursNot) {
  struct Case {
    char32_t codePoint;
    bool blank;
  };
  const Case cases[] = {
      {U'A', false},   {0x00AD, true},  {0x115E, false},  {0x115F, true},
      {0x1160, true},  {0x1161, false}, {0x27FF, false},  {0x2800, true},
      {0x2801, false}, {0x3164, true},  {0xFE0F, true},   {0xFFA0, true},
      {0xE0041, true}, {0xE0FFF, true}, {0xE1000, false}, {0x10FFFF, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawsNothing(c.codePoint), c.blank)
        << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

}  // namespace
}  // namespace orvex
