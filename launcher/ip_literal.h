#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// What the text inside a bracketed URL host is.
enum class IpLiteralKind { IPv6, IPv4, Invalid };

struct IpLiteralCheck {
  IpLiteralKind kind = IpLiteralKind::Invalid;
  std::string reason;  ///< why it is no address; empty unless Invalid
};

/// Classifies the already percent-decoded text between "[" and "]": an IPv6
/// address in any RFC 4291 text form with an optional non-empty "%zone"
/// (RFC 6874), a dotted-quad IPv4 address, or neither.
IpLiteralCheck checkIpLiteral(std::string_view text);

}  // namespace orvex
