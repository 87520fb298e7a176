#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// The volume at the front of `path`: a drive ("D:") or a share
/// ("\\server\share", either slash), or the empty view.
std::string_view volumeName(std::string_view path);

/// The shortest path naming the same file by lexical processing alone: "/"
/// becomes "\", separator runs collapse, "." goes, ".." takes the segment
/// before it (or vanishes right after a root). The volume stays in front.
/// An empty result is ".". Cleaning a cleaned path changes nothing.
std::string cleanPath(std::string_view path);

/// `dir` and `name` joined with one "\" (none after a trailing separator or
/// ":"), then cleaned.
std::string joinPath(std::string_view dir, std::string_view name);

/// True when `path` begins with two separators ("\" or "/" in any mix), which
/// names a network share or a device namespace.
bool beginsWithTwoSeparators(std::string_view path);

}  // namespace orvex
