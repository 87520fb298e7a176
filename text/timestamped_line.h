#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// Wall-clock reading in the machine's local time zone.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};

/// `text` as one line stamped with `time`: "YYYY/MM/DD hh:mm:ss ", the text,
/// and one line feed (added only when `text` lacks it). No fractions of a
/// second, no other prefix.
std::string timestampedLine(const LocalTime& time, std::string_view text);

}  // namespace orvex
