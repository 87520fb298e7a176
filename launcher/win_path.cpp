#include "launcher/win_path.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"

namespace orvex {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

/// Position of the first separator at or after `from`, or the path's length.
std::size_t nextSeparator(std::string_view path, std::size_t from) {
  while (from < path.size() && !isSeparator(path[from])) ++from;
  return from;
}

/// Length of a "\\server\share" prefix (either slash), or 0 when there is
/// none: both names must be non-empty and one separator stands between them.
std::size_t shareLength(std::string_view path) {
  if (!beginsWithTwoSeparators(path)) return 0;
  const std::size_t serverEnd = nextSeparator(path, 2);
  if (serverEnd == 2 || serverEnd == path.size()) return 0;
  const std::size_t shareStart = serverEnd + 1;
  const std::size_t shareEnd = nextSeparator(path, shareStart);
  if (shareEnd == shareStart) return 0;
  return shareEnd;
}

std::string withBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

/// The names of `rest` with "." dropped and ".." resolved lexically. A ".."
/// that has nothing to take stays in a relative path and goes in a rooted one.
std::vector<std::string_view> resolvedSegments(std::string_view rest,
                                               bool rooted) {
  std::vector<std::string_view> segments;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    const std::size_t end = nextSeparator(rest, pos);
    const std::string_view name = rest.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      segments.push_back(name);
    } else if (!segments.empty() && segments.back() != "..") {
      segments.pop_back();
    } else if (!rooted) {
      segments.push_back(name);
    }
  }
  return segments;
}

std::string joinedSegments(const std::vector<std::string_view>& segments) {
  std::string out;
  for (const std::string_view name : segments) {
    if (!out.empty()) out += '\\';
    out += name;
  }
  return out;
}

}  // namespace

std::string_view volumeName(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) {
    return path.substr(0, 2);
  }
  return path.substr(0, shareLength(path));
}

std::string cleanPath(std::string_view path) {
  const std::string_view volume = volumeName(path);
  const std::string_view rest = path.substr(volume.size());
  const bool isShare = volume.size() > 2;
  if (isShare && rest.empty()) return withBackslashes(volume);

  const bool rooted = !rest.empty() && isSeparator(rest[0]);
  std::string tail = joinedSegments(resolvedSegments(rest, rooted));
  if (rooted) {
    tail.insert(tail.begin(), '\\');
  } else if (tail.empty()) {
    tail = ".";
  } else if (volume.empty() && !volumeName(tail).empty()) {
    // A relative name such as "x\..\c:y" must not turn into the drive path
    // "c:y"; the leading "." keeps it relative and the result stable.
    tail.insert(0, ".\\");
  }
  return withBackslashes(volume) + tail;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return cleanPath(name);
  std::string joined(dir);
  const char last = dir.back();
  if (!isSeparator(last) && last != ':') joined += '\\';
  joined += name;
  return cleanPath(joined);
}

bool beginsWithTwoSeparators(std::string_view path) {
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

PathForm pathForm(std::string_view path) {
  const bool ntPrefix = path.size() >= 4 && isSeparator(path[0]) &&
                        path.substr(1, 2) == "??" && isSeparator(path[3]);
  if (beginsWithTwoSeparators(path) || ntPrefix) {
    return PathForm::NetworkOrDevice;
  }
  if (!path.empty() && isSeparator(path[0])) return PathForm::Rooted;
  if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' &&
      isSeparator(path[2])) {
    return PathForm::DriveAbsolute;
  }
  return PathForm::Relative;
}

std::string driveRoot(std::string_view path) {
  return std::string(path.substr(0, 1)) + ":\\";
}

FolderAndName splitFolderAndName(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return {std::string(), std::string(path)};
  // A drive's root keeps its separator: "D:" alone would be a relative path.
  const bool driveRoot = last == 2 && path[1] == ':';
  const std::size_t folderEnd = driveRoot ? last + 1 : last;
  return {std::string(path.substr(0, folderEnd)),
          std::string(path.substr(last + 1))};
}

FinalVolume finalVolume(std::string_view finalPath) {
  constexpr std::string_view kExtended = "\\\\?\\";
  constexpr std::string_view kExtendedShare = "\\\\?\\UNC\\";
  if (finalPath.size() >= kExtendedShare.size() &&
      equalsIgnoringAsciiCase(finalPath.substr(0, kExtendedShare.size()),
                              kExtendedShare)) {
    return {true, std::string()};
  }
  std::string_view rest = finalPath;
  const bool extended = rest.starts_with(kExtended);
  if (extended) rest.remove_prefix(kExtended.size());
  if (pathForm(rest) == PathForm::DriveAbsolute)
    return {false, driveRoot(rest)};
  if (!extended) return {beginsWithTwoSeparators(rest), std::string()};
  // "\\?\Volume{...}\": the volume's own root, as the system names a volume
  // without a letter. Any other name in the system's namespace is no drive.
  const std::size_t end = rest.find('\\');
  const bool volume = rest.starts_with("Volume{") &&
                      end != std::string_view::npos && rest[end - 1] == '}';
  if (!volume) return {false, std::string()};
  return {false, std::string(finalPath.substr(0, kExtended.size() + end + 1))};
}

}  // namespace orvex
