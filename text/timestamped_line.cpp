#include "text/timestamped_line.h"

#include <cstdio>

namespace orvex {

std::string timestampedLine(const LocalTime& time, std::string_view text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ",
                time.year, time.month, time.day, time.hour, time.minute,
                time.second);
  std::string line(stamp);
  line += text;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

}  // namespace orvex
