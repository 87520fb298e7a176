#include "text/printable.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace orvex {

namespace {

/// An inclusive range of code points.
struct Range16 {
  std::uint16_t first;
  std::uint16_t last;
};
struct Range32 {
  std::uint32_t first;
  std::uint32_t last;
};

#include "text/printable_table.inc"

/// True when `codePoint` lies in one of the sorted, disjoint `ranges`.
template <typename Range, std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t codePoint) {
  // The first range starting after the code point; its predecessor is the
  // only one that can hold it.
  const auto after = std::upper_bound(
      std::begin(ranges), std::end(ranges), codePoint,
      [](char32_t cp, const Range& range) { return cp < range.first; });
  return after != std::begin(ranges) && codePoint <= std::prev(after)->last;
}

}  // namespace

bool isPrintable(char32_t codePoint) {
  if (codePoint == U' ') return true;
  if (codePoint < 0x10000) return inRanges(kPrintableBmp, codePoint);
  return inRanges(kPrintableAstral, codePoint);
}

bool drawsNothing(char32_t codePoint) {
  return inRanges(kDrawsNothing, codePoint);
}

}  // namespace orvex
