#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/outcome.h"

namespace orvex {

/// The user information of a link: stored, never used.
struct Userinfo {
  std::string username;
  std::optional<std::string> password;  ///< after the first ":", if any
};

/// The parts of a launch link kept after a successful parse.
struct Link {
  std::string scheme;  ///< lowered to small letters
  std::optional<Userinfo> userinfo;
  std::string host;         ///< with its optional ":port"
  std::string path;         ///< percent-decoded
  std::string rawQuery;     ///< exactly as written
  std::string fragment;     ///< percent-decoded
  bool forceQuery = false;  ///< the link ended in a lone "?"
};

/// True when `argument` begins with exactly "orvex://" (bytewise).
bool hasOrvexScheme(std::string_view argument);

/// Takes the link apart by the generic URI syntax; on failure the text
/// shown to the user, `parse "<link>": <reason>`.
Outcome<Link> parseLink(std::string_view link);

/// The first "dir" value of the form-decoded query; empty when there is none.
std::string linkDirectory(const Link& link);

}  // namespace orvex
