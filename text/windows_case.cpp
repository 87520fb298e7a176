#include "text/windows_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "text/utf8.h"

namespace orvex {
namespace {

/// The code points from `first` to `last`, `step` apart, whose capital is
/// the code point plus `offset`, modulo 0x10000.
struct CaseRun {
  std::uint16_t first;
  std::uint16_t last;
  std::uint16_t step;
  std::uint16_t offset;
};

#include "text/upper_case_table.inc"

constexpr char32_t kFirstBeyondBmp = 0x10000;

}  // namespace

char16_t windowsUpperCase(char16_t unit) {
  // The last run starting at or before `unit` is the only one that can hold
  // it: the runs' spans do not overlap.
  const auto after = std::upper_bound(
      std::begin(kUpperCaseRuns), std::end(kUpperCaseRuns), unit,
      [](char16_t u, const CaseRun& run) { return u < run.first; });
  if (after == std::begin(kUpperCaseRuns)) return unit;
  const CaseRun& run = *std::prev(after);
  if (unit > run.last || (unit - run.first) % run.step != 0) return unit;
  return static_cast<char16_t>(unit + run.offset);
}

bool equalsIgnoringCaseAsWindows(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const DecodedRune left = decodeRune(a);
    const DecodedRune right = decodeRune(b);
    const bool caseless = left.valid && right.valid &&
                          left.value < kFirstBeyondBmp &&
                          right.value < kFirstBeyondBmp;
    if (caseless) {
      if (windowsUpperCase(static_cast<char16_t>(left.value)) !=
          windowsUpperCase(static_cast<char16_t>(right.value))) {
        return false;
      }
    } else if (a.substr(0, left.width) != b.substr(0, right.width)) {
      return false;
    }
    a.remove_prefix(static_cast<std::size_t>(left.width));
    b.remove_prefix(static_cast<std::size_t>(right.width));
  }
  return a.empty() && b.empty();
}

}  // namespace orvex
