#pragma once

#include <string_view>

#include "text/outcome.h"

namespace orvex {

/// What the text inside a bracketed URL host is, when it is an address.
enum class IpLiteralKind { IPv6, IPv4 };

/// Classifies the already percent-decoded text between "[" and "]": an IPv6
/// address in any RFC 4291 text form with an optional non-empty "%zone"
/// (RFC 6874), or a dotted-quad IPv4 address; otherwise why it is neither.
Outcome<IpLiteralKind> classifyIpLiteral(std::string_view text);

}  // namespace orvex
