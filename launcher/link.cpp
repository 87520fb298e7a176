#include "launcher/link.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/form_query.h"
#include "launcher/ip_literal.h"
#include "text/ascii.h"
#include "text/quote.h"

namespace orvex {
namespace {

constexpr std::string_view kOrvexPrefix = "orvex://";
// Names the parser in the reasons that are not about one part of the link.
constexpr std::string_view kParserName = "url: ";

bool isControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool isHighByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

bool hasTwoHexDigitsAt(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && isHexDigit(text[i + 1]) &&
         isHexDigit(text[i + 2]);
}

Failure escapeFailure(std::string_view text, std::size_t percentAt) {
  return Failure{"invalid URL escape " + quoted(text.substr(percentAt, 3))};
}

Failure parserFailure(std::string_view what) {
  return Failure{std::string(kParserName) + std::string(what)};
}

// Refuses the first "%" not followed by two hex digits.
Outcome<void> checkEscapes(std::string_view text) {
  for (std::size_t i = text.find('%'); i != std::string_view::npos;
       i = text.find('%', i + 1)) {
    if (!hasTwoHexDigitsAt(text, i)) return escapeFailure(text, i);
  }
  return done;
}

// A port text must be empty or ":" and digits only.
Outcome<void> checkPort(std::string_view port) {
  bool ok = port.empty() || port[0] == ':';
  for (std::size_t i = 1; ok && i < port.size(); ++i) {
    ok = isAsciiDigit(port[i]);
  }
  if (ok) return done;
  return Failure{"invalid port " + quoted(port) + " after host"};
}

// A bracketed host must close its bracket, may only add a port after it, and
// must hold an IPv6 address (a plain IPv4 address does not belong there).
Outcome<void> checkIpLiteralHost(std::string_view host) {
  const std::size_t close = host.rfind(']');
  if (close == std::string_view::npos) return Failure{"missing ']' in host"};
  if (const Outcome<void> port = checkPort(host.substr(close + 1));
      port.failed()) {
    return port;
  }
  const std::size_t open = host.rfind('[', close);
  const std::string_view inside = host.substr(open + 1, close - open - 1);
  const std::optional<std::string> address = percentDecoded(inside, false);
  if (!address) {
    return Failure{"invalid host: bad percent escape in IP literal"};
  }
  const Outcome<IpLiteralKind> kind = classifyIpLiteral(*address);
  if (kind.failed()) return Failure{"invalid host: " + kind.error().text};
  if (kind.value() == IpLiteralKind::IPv4) {
    return Failure{"invalid IP-literal"};
  }
  return done;
}

bool isHostAsciiAllowed(char c) {
  if (isAsciiLetter(c) || isAsciiDigit(c)) return true;
  return std::string_view("\"!$&'()*+,-.:;<=>[]_~").find(c) !=
         std::string_view::npos;
}

// In a host, an escape may only stand for a non-ASCII byte or for "%" itself
// (the zone separator), so that no escape can smuggle in a host delimiter.
Outcome<void> checkHostEscape(std::string_view host, std::size_t i) {
  if (!hasTwoHexDigitsAt(host, i)) return escapeFailure(host, i);
  // A first hex digit of 0..7 means a byte below 0x80.
  const bool asciiByte = isAsciiDigit(host[i + 1]) && host[i + 1] < '8';
  if (asciiByte && host.substr(i, 3) != "%25") return escapeFailure(host, i);
  return done;
}

Outcome<void> checkHostCharacters(std::string_view host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '%') {
      if (const Outcome<void> escape = checkHostEscape(host, i);
          escape.failed()) {
        return escape;
      }
      i += 2;
    } else if (!isHighByte(c) && !isHostAsciiAllowed(c)) {
      return Failure{"invalid character " + quoted(host.substr(i, 1)) +
                     " in host name"};
    }
  }
  return done;
}

Outcome<void> checkHost(std::string_view host) {
  if (host.find('[') != std::string_view::npos) {
    if (const Outcome<void> literal = checkIpLiteralHost(host);
        literal.failed()) {
      return literal;
    }
  } else if (const std::size_t colon = host.rfind(':');
             colon != std::string_view::npos) {
    if (const Outcome<void> port = checkPort(host.substr(colon));
        port.failed()) {
      return port;
    }
  }
  return checkHostCharacters(host);
}

bool isUserinfoAllowed(char c) {
  if (isAsciiLetter(c) || isAsciiDigit(c)) return true;
  return std::string_view("!$%&'()*+,-.:;=@_~").find(c) !=
         std::string_view::npos;
}

Outcome<void> checkUserinfo(std::string_view userinfo) {
  for (char c : userinfo) {
    if (!isUserinfoAllowed(c)) return parserFailure("invalid userinfo");
  }
  return checkEscapes(userinfo);
}

// The decoded form of a text whose escapes were already checked.
std::string checkedDecoded(std::string_view text) {
  return percentDecoded(text, false).value_or(std::string());
}

Userinfo decodedUserinfo(std::string_view userinfo) {
  const std::size_t colon = userinfo.find(':');
  Userinfo decoded{checkedDecoded(userinfo.substr(0, colon)), std::nullopt};
  if (colon != std::string_view::npos) {
    decoded.password = checkedDecoded(userinfo.substr(colon + 1));
  }
  return decoded;
}

struct Authority {
  std::optional<Userinfo> userinfo;
  std::string host;
};

// The text after "//": a host, or user information, "@" and a host. The
// host is checked before the user information.
Outcome<Authority> parseAuthority(std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  const std::string_view host =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (const Outcome<void> checked = checkHost(host); checked.failed()) {
    return checked.error();
  }
  Authority parsed{std::nullopt, std::string(host)};
  if (at == std::string_view::npos) return parsed;
  const std::string_view userinfo = authority.substr(0, at);
  if (const Outcome<void> checked = checkUserinfo(userinfo); checked.failed()) {
    return checked.error();
  }
  parsed.userinfo = decodedUserinfo(userinfo);
  return parsed;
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

// What follows the scheme's ":", split at its query.
struct QuerySplit {
  std::string_view beforeQuery;
  std::string rawQuery;
  bool forceQuery = false;
};

// A lone "?" at the very end marks an empty query; otherwise the first "?"
// starts the query, which is kept exactly as written.
QuerySplit splitQuery(std::string_view rest) {
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return {rest, {}, false};
  const std::string_view before = rest.substr(0, question);
  if (question + 1 == rest.size()) return {before, {}, true};
  return {before, std::string(rest.substr(question + 1)), false};
}

// Everything before the "#": scheme, query, authority and path.
Outcome<Link> parseMainPart(std::string_view main) {
  for (char c : main) {
    if (isControlByte(c)) {
      return parserFailure("invalid control character in URL");
    }
  }
  const std::optional<std::size_t> scheme = schemeLength(main);
  if (!scheme) return parserFailure("missing protocol scheme");
  Link link;
  link.scheme = lowered(main.substr(0, *scheme));
  const std::string_view afterScheme = main.substr(*scheme + 1);
  if (afterScheme.substr(0, 2) != "//") {
    return parserFailure("missing \"//\" after scheme");
  }
  QuerySplit query = splitQuery(afterScheme);
  link.rawQuery = std::move(query.rawQuery);
  link.forceQuery = query.forceQuery;
  const std::string_view rest = query.beforeQuery.substr(2);
  const std::size_t slash = rest.find('/');
  Outcome<Authority> authority = parseAuthority(rest.substr(0, slash));
  if (authority.failed()) return authority.error();
  link.userinfo = authority.value().userinfo;
  link.host = authority.value().host;
  const std::string_view path =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (const Outcome<void> checked = checkEscapes(path); checked.failed()) {
    return checked.error();
  }
  link.path = checkedDecoded(path);
  return link;
}

Failure parseFailure(std::string_view quotedPart, const Failure& reason) {
  return Failure{"parse " + quoted(quotedPart) + ": " + reason.text};
}

}  // namespace

bool hasOrvexScheme(std::string_view argument) {
  return argument.substr(0, kOrvexPrefix.size()) == kOrvexPrefix;
}

Outcome<Link> parseLink(std::string_view link) {
  const std::size_t hash = link.find('#');
  const std::string_view main = link.substr(0, hash);
  Outcome<Link> parsed = parseMainPart(main);
  if (parsed.failed()) return parseFailure(main, parsed.error());
  if (hash == std::string_view::npos) return parsed;
  const std::string_view fragment = link.substr(hash + 1);
  if (const Outcome<void> checked = checkEscapes(fragment); checked.failed()) {
    return parseFailure(link, checked.error());
  }
  Link withFragment = parsed.value();
  withFragment.fragment = checkedDecoded(fragment);
  return withFragment;
}

std::string linkDirectory(const Link& link) {
  const FormValues values = decodeFormQuery(link.rawQuery);
  const auto dir = values.find("dir");
  if (dir == values.end() || dir->second.empty()) return {};
  return dir->second.front();
}

}  // namespace orvex
