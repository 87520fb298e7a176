#include "launcher/ip_literal.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "text/ascii.h"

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
Outcome<int> countIpv6Groups(std::string_view run, bool mayEndInIPv4) {
  int groups = 0;
  if (run.empty()) return groups;
  while (true) {
    const std::size_t colon = run.find(':');
    const std::string_view field = run.substr(0, colon);
    const bool last = colon == std::string_view::npos;
    if (field.empty()) return Failure{"IPv6 address has an empty group"};
    if (isHexGroup(field)) {
      groups += 1;
    } else if (field.find('.') != std::string_view::npos) {
      if (!last || !mayEndInIPv4) {
        return Failure{"IPv4 part must end the IPv6 address"};
      }
      if (!isDottedQuad(field)) {
        return Failure{"IPv6 address has a bad IPv4 part"};
      }
      groups += 2;
    } else {
      return Failure{"IPv6 group is not 1 to 4 hex digits"};
    }
    if (last) return groups;
    run.remove_prefix(colon + 1);
  }
}

// Refuses `address` (without zone) unless it is an IPv6 address.
Outcome<void> checkIpv6Address(std::string_view address) {
  const std::size_t gap = address.find("::");
  if (gap == std::string_view::npos) {
    const Outcome<int> groups = countIpv6Groups(address, true);
    if (groups.failed()) return groups.error();
    if (groups.value() < 8) return Failure{"IPv6 address has too few groups"};
    if (groups.value() > 8) return Failure{"IPv6 address has too many groups"};
    return done;
  }
  if (address.find("::", gap + 1) != std::string_view::npos) {
    return Failure{"IPv6 address has more than one \"::\""};
  }
  const Outcome<int> before = countIpv6Groups(address.substr(0, gap), false);
  if (before.failed()) return before.error();
  const Outcome<int> after = countIpv6Groups(address.substr(gap + 2), true);
  if (after.failed()) return after.error();
  // "::" stands for at least one group of zeros.
  if (before.value() + after.value() > 7) {
    return Failure{"IPv6 address has too many groups"};
  }
  return done;
}

}  // namespace

Outcome<IpLiteralKind> classifyIpLiteral(std::string_view text) {
  const std::size_t percent = text.find('%');
  const std::string_view address = text.substr(0, percent);
  const bool hasZone = percent != std::string_view::npos;
  if (hasZone && percent + 1 == text.size()) {
    return Failure{"zone after \"%\" is empty"};
  }
  if (address.find(':') == std::string_view::npos) {
    if (!isDottedQuad(address)) return Failure{"not an IP address"};
    if (hasZone) return Failure{"IPv4 address cannot have a zone"};
    return IpLiteralKind::IPv4;
  }
  if (const Outcome<void> checked = checkIpv6Address(address);
      checked.failed()) {
    return checked.error();
  }
  return IpLiteralKind::IPv6;
}

}  // namespace orvex
