#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// The parts of a launch link kept after a successful parse.
struct Link {
  std::string scheme;  ///< lowered to small letters
  bool hasUserinfo = false;
  std::string username;
  std::string password;
  bool hasPassword = false;
  std::string host;         ///< with its optional ":port"
  std::string path;         ///< percent-decoded
  std::string rawQuery;     ///< exactly as written
  std::string fragment;     ///< percent-decoded
  bool forceQuery = false;  ///< the link ended in a lone "?"
};

/// Outcome of parsing: the link, or the error text shown to the user.
struct LinkParse {
  bool ok = false;
  Link link;
  std::string error;  ///< `parse "<link>": <reason>` when !ok
};

/// True when `argument` begins with exactly "orvex://" (bytewise).
bool hasOrvexScheme(std::string_view argument);

/// Takes the link apart by the generic URI syntax.
LinkParse parseLink(std::string_view link);

/// The first "dir" value of the form-decoded query; empty when there is none.
std::string linkDirectory(const Link& link);

}  // namespace orvex
