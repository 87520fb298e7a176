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

/// How Windows resolves a path, by its first characters alone.
enum class PathForm {
  /// Two separators ("\\server\share", "\\?\", "\\.\") or the NT prefix
  /// (a separator, "??", a separator), which Windows hands to the object
  /// manager unchanged: a share, a device or any other namespace.
  NetworkOrDevice,
  DriveAbsolute,  ///< a letter, ":", then a separator: "D:\Apps"
  Rooted,         ///< one separator, then no second one: the current drive
  Relative,       ///< anything else, "D:Apps" and the empty text included
};

/// The form of `path`; a separator is "\" or "/" in any mix.
PathForm pathForm(std::string_view path);

/// The root of the drive a DriveAbsolute `path` is on: its letter, ":" and
/// "\" ("D:\" for "D:/Apps").
std::string driveRoot(std::string_view path);

/// The folder and the name of the cleaned path `path`: "D:\Apps" and
/// "x.exe" for "D:\Apps\x.exe", "D:\" and "x.exe" for "D:\x.exe".
struct FolderAndName {
  std::string folder;
  std::string name;
};
FolderAndName splitFolderAndName(std::string_view path);

/// Where a path the system resolved for an open file lies.
struct FinalVolume {
  /// A share: "\\?\UNC\server\share\..." or "\\server\share\...".
  bool share = false;
  /// Otherwise the root to ask the drive's kind of: "D:\" for "\\?\D:\..."
  /// or "D:\...", "\\?\Volume{...}\" for a volume without a letter; the
  /// empty text for anything else, which names no drive.
  std::string root;
};
FinalVolume finalVolume(std::string_view finalPath);

}  // namespace orvex
