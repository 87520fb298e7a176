#include "text/timestamped_line.h"

namespace orvex {
namespace {

/// `value` in decimal, padded with zeros to `width` digits as printf's
/// "%0*d" pads it (a minus sign counts into the width). Written here rather
/// than with snprintf, whose floating-point formatting would be linked into
/// the .exe for these six numbers.
void appendPadded(std::string& out, int value, int width) {
  const bool negative = value < 0;
  // Digits from the last; unsigned, so that the most negative int turns
  // positive without overflow.
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(value)
                                : static_cast<unsigned>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  const int used = static_cast<int>(digits.size()) + (negative ? 1 : 0);
  if (negative) out += '-';
  if (used < width) out.append(static_cast<std::size_t>(width - used), '0');
  out += digits;
}

}  // namespace

std::string timestampedLine(const LocalTime& time, std::string_view text) {
  std::string line;
  appendPadded(line, time.year, 4);
  line += '/';
  appendPadded(line, time.month, 2);
  line += '/';
  appendPadded(line, time.day, 2);
  line += ' ';
  appendPadded(line, time.hour, 2);
  line += ':';
  appendPadded(line, time.minute, 2);
  line += ':';
  appendPadded(line, time.second, 2);
  line += ' ';
  line += text;
  if (line.back() != '\n') line += '\n';
  return line;
}

}  // namespace orvex
