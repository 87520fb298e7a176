#include "launcher/zone_identifier.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "text/ascii.h"

namespace orvex {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// A byte Windows' profile reader may take for a line break, a string end or
/// a blank of its own: any control character.
bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

std::string_view withoutSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

/// True when `value` is a zone a file may come from and still start: 0 this
/// computer, 1 the local intranet, 2 trusted sites. Written in decimal
/// digits only; anything else is no zone the launcher can read.
bool isTrustedZoneValue(std::string_view value) {
  if (value.empty() || value.size() > 9) return false;
  unsigned zone = 0;
  for (const char c : value) {
    if (!isAsciiDigit(c)) return false;
    zone = zone * 10 + static_cast<unsigned>(c - '0');
  }
  return zone <= 2;
}

/// The next line of a mark, without its LF or CRLF ending; `rest` moves past
/// it. A CR elsewhere stays in the line, where it makes the line unreadable.
std::string_view nextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  if (end != std::string_view::npos && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

/// What one line of a mark is, when it is one of the forms the launcher
/// reads exactly as Windows does.
enum class LineKind { Blank, Section, Value, Unreadable };

LineKind kindOf(std::string_view line) {
  if (std::any_of(line.begin(), line.end(), isControl)) {
    return LineKind::Unreadable;
  }
  if (withoutSpaces(line).empty()) return LineKind::Blank;
  if (line.front() == '[') {
    // Exactly "[Name]": nothing before or after it, no blank at the name's
    // ends and no bracket in it, so that no reader can take another name.
    const std::string_view name = line.substr(1, line.size() - 2);
    const bool exact = line.size() >= 3 && line.back() == ']' &&
                       name.find_first_of("[]") == std::string_view::npos &&
                       withoutSpaces(name) == name;
    return exact ? LineKind::Section : LineKind::Unreadable;
  }
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return LineKind::Unreadable;
  if (withoutSpaces(line.substr(0, equals)).empty())
    return LineKind::Unreadable;
  return LineKind::Value;
}

}  // namespace

bool isFromTrustedZone(std::string_view mark) {
  if (mark.starts_with(kUtf8ByteOrderMark)) {
    mark.remove_prefix(kUtf8ByteOrderMark.size());
  }
  bool inZoneTransfer = false;
  bool zoneSeen = false;
  while (!mark.empty()) {
    const std::string_view line = nextLine(mark);
    switch (kindOf(line)) {
      case LineKind::Blank:
        continue;
      case LineKind::Unreadable:
        return false;
      case LineKind::Section:
        inZoneTransfer = equalsIgnoringAsciiCase(
            line.substr(1, line.size() - 2), "ZoneTransfer");
        continue;
      case LineKind::Value:
        break;
    }
    const std::size_t equals = line.find('=');
    if (!inZoneTransfer ||
        !equalsIgnoringAsciiCase(withoutSpaces(line.substr(0, equals)),
                                 "ZoneId")) {
      continue;
    }
    // Every ZoneId counts, in every ZoneTransfer section: a mark that names
    // an internet zone anywhere is not read as trusted because another line
    // says otherwise.
    if (!isTrustedZoneValue(withoutSpaces(line.substr(equals + 1)))) {
      return false;
    }
    zoneSeen = true;
  }
  return zoneSeen;
}

}  // namespace orvex
