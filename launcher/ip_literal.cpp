#include "launcher/ip_literal.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/ascii.h"

namespace orvex {
namespace {

// One decimal field of a dotted quad: 0..255, no leading zero.
bool isIPv4Field(std::string_view field) {
  if (field.empty() || field.size() > 3) return false;
  for (char c : field) {
    if (!isAsciiDigit(c)) return false;
  }
  if (field.size() > 1 && field[0] == '0') return false;
  int value = 0;
  for (char c : field) value = value * 10 + (c - '0');
  return value <= 255;
}

bool isDottedQuad(std::string_view text) {
  int fields = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    if (!isIPv4Field(text.substr(0, dot))) return false;
    ++fields;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return fields == 4;
}

bool isHexGroup(std::string_view field) {
  if (field.empty() || field.size() > 4) return false;
  for (char c : field) {
    if (!isHexDigit(c)) return false;
  }
  return true;
}

// Counts the 16-bit groups of a run of ":"-separated fields. Only the run at
// the end of the address may close with a dotted quad, worth two groups.
// Returns the reason the run is malformed, or the empty text.
std::string countGroups(std::string_view run, bool mayEndInIPv4, int *groups) {
  *groups = 0;
  if (run.empty()) return {};
  while (true) {
    const std::size_t colon = run.find(':');
    const std::string_view field = run.substr(0, colon);
    const bool last = colon == std::string_view::npos;
    if (field.empty()) return "IPv6 address has an empty group";
    if (isHexGroup(field)) {
      *groups += 1;
    } else if (field.find('.') != std::string_view::npos) {
      if (!last || !mayEndInIPv4) {
        return "IPv4 part must end the IPv6 address";
      }
      if (!isDottedQuad(field)) return "IPv6 address has a bad IPv4 part";
      *groups += 2;
    } else {
      return "IPv6 group is not 1 to 4 hex digits";
    }
    if (last) return {};
    run.remove_prefix(colon + 1);
  }
}

// The reason `address` (without zone) is no IPv6 address, or the empty text.
std::string ipv6Reason(std::string_view address) {
  const std::size_t gap = address.find("::");
  int groups = 0;
  if (gap == std::string_view::npos) {
    std::string reason = countGroups(address, true, &groups);
    if (!reason.empty()) return reason;
    if (groups < 8) return "IPv6 address has too few groups";
    if (groups > 8) return "IPv6 address has too many groups";
    return {};
  }
  if (address.find("::", gap + 1) != std::string_view::npos) {
    return "IPv6 address has more than one \"::\"";
  }
  int before = 0;
  std::string reason = countGroups(address.substr(0, gap), false, &before);
  if (!reason.empty()) return reason;
  reason = countGroups(address.substr(gap + 2), true, &groups);
  if (!reason.empty()) return reason;
  // "::" stands for at least one group of zeros.
  if (before + groups > 7) return "IPv6 address has too many groups";
  return {};
}

IpLiteralCheck invalid(std::string reason) {
  return {IpLiteralKind::Invalid, std::move(reason)};
}

}  // namespace

IpLiteralCheck checkIpLiteral(std::string_view text) {
  const std::size_t percent = text.find('%');
  const std::string_view address = text.substr(0, percent);
  const bool hasZone = percent != std::string_view::npos;
  if (hasZone && percent + 1 == text.size()) {
    return invalid("zone after \"%\" is empty");
  }
  if (address.find(':') == std::string_view::npos) {
    if (!isDottedQuad(address)) return invalid("not an IP address");
    if (hasZone) return invalid("IPv4 address cannot have a zone");
    return {IpLiteralKind::IPv4, {}};
  }
  std::string reason = ipv6Reason(address);
  if (!reason.empty()) return invalid(std::move(reason));
  return {IpLiteralKind::IPv6, {}};
}

}  // namespace orvex
