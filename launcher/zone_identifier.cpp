#include "launcher/zone_identifier.h"

#include <cstddef>
#include <string_view>

#include "text/ascii.h"

namespace orvex {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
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

}  // namespace

bool isFromTrustedZone(std::string_view mark) {
  if (mark.starts_with(kUtf8ByteOrderMark)) {
    mark.remove_prefix(kUtf8ByteOrderMark.size());
  }
  bool inZoneTransfer = false;
  bool zoneSeen = false;
  while (!mark.empty()) {
    const std::size_t end = mark.find('\n');
    const std::string_view line = trimmed(mark.substr(0, end));
    mark.remove_prefix(end == std::string_view::npos ? mark.size() : end + 1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string_view section = line.substr(1, line.size() - 2);
      inZoneTransfer =
          equalsIgnoringAsciiCase(trimmed(section), "ZoneTransfer");
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inZoneTransfer || equals == std::string_view::npos) continue;
    if (!equalsIgnoringAsciiCase(trimmed(line.substr(0, equals)), "ZoneId")) {
      continue;
    }
    // Every ZoneId counts: a mark that names an internet zone anywhere in
    // its section is not read as trusted because another line says
    // otherwise.
    if (!isTrustedZoneValue(trimmed(line.substr(equals + 1)))) return false;
    zoneSeen = true;
  }
  return zoneSeen;
}

}  // namespace orvex
