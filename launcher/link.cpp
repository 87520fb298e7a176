#include "launcher/link.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/ascii.h"
#include "launcher/form_query.h"
#include "launcher/ip_literal.h"
#include "launcher/quote.h"

namespace orvex {
namespace {

constexpr std::string_view kOrvexPrefix = "orvex://";
// Names the parser in the reasons that are not about one part of the link.
constexpr std::string_view kParserName = "url: ";

using Reason = std::optional<std::string>;

bool isControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool isHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool hasTwoHexDigitsAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && isHexDigit(text[i + 1]) &&
         isHexDigit(text[i + 2]);
}

std::string escapeReason(std::string_view text, std::size_t percentAt) {
  return "invalid URL escape " + quoted(text.substr(percentAt, 3));
}

// The first "%" not followed by two hex digits, as a reason.
Reason badEscapeReason(std::string_view text) {
  for (std::size_t i = text.find('%'); i != std::string_view::npos;
       i = text.find('%', i + 1)) {
    if (!hasTwoHexDigitsAt(text, i)) return escapeReason(text, i);
  }
  return std::nullopt;
}

// A port text must be empty or ":" and digits only.
Reason portReason(std::string_view port) {
  bool ok = port.empty() || port[0] == ':';
  for (std::size_t i = 1; ok && i < port.size(); ++i) {
    ok = isAsciiDigit(port[i]);
  }
  if (ok) return std::nullopt;
  return "invalid port " + quoted(port) + " after host";
}

// A bracketed host must close its bracket, may only add a port after it, and
// must hold an IPv6 address (a plain IPv4 address does not belong there).
Reason ipLiteralReason(std::string_view host) {
  const std::size_t close = host.rfind(']');
  if (close == std::string_view::npos) return "missing ']' in host";
  if (Reason port = portReason(host.substr(close + 1))) return port;
  const std::size_t open = host.rfind('[', close);
  const std::string_view inside = host.substr(open + 1, close - open - 1);
  std::string address;
  if (!percentDecode(inside, false, &address)) {
    return "invalid host: bad percent escape in IP literal";
  }
  const IpLiteralCheck check = checkIpLiteral(address);
  if (check.kind == IpLiteralKind::IPv4) return "invalid IP-literal";
  if (check.kind == IpLiteralKind::Invalid) {
    return "invalid host: " + check.reason;
  }
  return std::nullopt;
}

bool isHostAsciiAllowed(char c) {
  if (isAsciiLetter(c) || isAsciiDigit(c)) return true;
  return std::string_view("\"!$&'()*+,-.:;<=>[]_~").find(c) !=
         std::string_view::npos;
}

// In a host, an escape may only stand for a non-ASCII byte or for "%" itself
// (the zone separator), so that no escape can smuggle in a host delimiter.
Reason hostEscapeReason(std::string_view host, std::size_t i) {
  if (!hasTwoHexDigitsAt(host, i)) return escapeReason(host, i);
  // A first hex digit of 0..7 means a byte below 0x80.
  const bool asciiByte = isAsciiDigit(host[i + 1]) && host[i + 1] < '8';
  if (asciiByte && host.substr(i, 3) != "%25") return escapeReason(host, i);
  return std::nullopt;
}

Reason hostCharactersReason(std::string_view host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '%') {
      if (Reason escape = hostEscapeReason(host, i)) return escape;
      i += 2;
    } else if (!isHighByte(c) && !isHostAsciiAllowed(c)) {
      return "invalid character " + quoted(host.substr(i, 1)) + " in host name";
    }
  }
  return std::nullopt;
}

Reason hostReason(std::string_view host) {
  if (host.find('[') != std::string_view::npos) {
    if (Reason literal = ipLiteralReason(host)) return literal;
  } else if (const std::size_t colon = host.rfind(':');
             colon != std::string_view::npos) {
    if (Reason port = portReason(host.substr(colon))) return port;
  }
  return hostCharactersReason(host);
}

bool isUserinfoAllowed(char c) {
  if (isAsciiLetter(c) || isAsciiDigit(c)) return true;
  return std::string_view("!$%&'()*+,-.:;=@_~").find(c) !=
         std::string_view::npos;
}

Reason userinfoReason(std::string_view userinfo) {
  for (char c : userinfo) {
    if (!isUserinfoAllowed(c)) {
      return std::string(kParserName) + "invalid userinfo";
    }
  }
  return badEscapeReason(userinfo);
}

// Escapes were checked before, so decoding cannot fail here.
std::string decoded(std::string_view text) {
  std::string out;
  percentDecode(text, false, &out);
  return out;
}

void storeUserinfo(std::string_view userinfo, Link& link) {
  link.hasUserinfo = true;
  const std::size_t colon = userinfo.find(':');
  link.username = decoded(userinfo.substr(0, colon));
  if (colon != std::string_view::npos) {
    link.hasPassword = true;
    link.password = decoded(userinfo.substr(colon + 1));
  }
}

// "//" then host, or user information, "@" and host.
Reason authorityReason(std::string_view authority, Link& link) {
  const std::size_t at = authority.rfind('@');
  const std::string_view host =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (Reason reason = hostReason(host)) return reason;
  link.host = std::string(host);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view userinfo = authority.substr(0, at);
  if (Reason reason = userinfoReason(userinfo)) return reason;
  storeUserinfo(userinfo, link);
  return std::nullopt;
}

// The scheme: a letter, then letters, digits, "+", "-" or "."; up to ":".
std::optional<std::size_t> schemeLength(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !isAsciiLetter(text[0])) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' &&
        c != '.') {
      return std::nullopt;
    }
  }
  return colon;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = asciiLower(c);
  }
  return out;
}

// A lone "?" at the very end marks an empty query; otherwise the first "?"
// starts the query, which is kept exactly as written.
std::string_view cutQuery(std::string_view rest, Link& link) {
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return rest;
  if (question + 1 == rest.size()) {
    link.forceQuery = true;
  } else {
    link.rawQuery = std::string(rest.substr(question + 1));
  }
  return rest.substr(0, question);
}

// Everything before the "#": scheme, query, authority and path.
Reason mainPartReason(std::string_view main, Link& link) {
  for (char c : main) {
    if (isControlByte(c)) {
      return std::string(kParserName) + "invalid control character in URL";
    }
  }
  const std::optional<std::size_t> scheme = schemeLength(main);
  if (!scheme) return std::string(kParserName) + "missing protocol scheme";
  link.scheme = lowered(main.substr(0, *scheme));
  std::string_view rest = main.substr(*scheme + 1);
  if (rest.substr(0, 2) != "//") {
    return std::string(kParserName) + "missing \"//\" after scheme";
  }
  rest = cutQuery(rest, link).substr(2);
  const std::size_t slash = rest.find('/');
  if (Reason reason = authorityReason(rest.substr(0, slash), link)) {
    return reason;
  }
  const std::string_view path =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (Reason reason = badEscapeReason(path)) return reason;
  link.path = decoded(path);
  return std::nullopt;
}

LinkParse failed(std::string_view quotedPart, std::string_view reason) {
  LinkParse result;
  result.error = "parse " + quoted(quotedPart) + ": " + std::string(reason);
  return result;
}

}  // namespace

bool hasOrvexScheme(std::string_view argument) {
  return argument.substr(0, kOrvexPrefix.size()) == kOrvexPrefix;
}

LinkParse parseLink(std::string_view link) {
  const std::size_t hash = link.find('#');
  const std::string_view main = link.substr(0, hash);
  LinkParse result;
  if (Reason reason = mainPartReason(main, result.link)) {
    return failed(main, *reason);
  }
  if (hash != std::string_view::npos) {
    const std::string_view fragment = link.substr(hash + 1);
    if (Reason reason = badEscapeReason(fragment)) return failed(link, *reason);
    result.link.fragment = decoded(fragment);
  }
  result.ok = true;
  return result;
}

std::string linkDirectory(const Link& link) {
  const FormValues values = decodeFormQuery(link.rawQuery);
  const auto dir = values.find("dir");
  if (dir == values.end() || dir->second.empty()) return {};
  return dir->second.front();
}

}  // namespace orvex
