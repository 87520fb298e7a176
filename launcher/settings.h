#pragma once

#include <string>
#include <string_view>

namespace orvex {

class Platform;

/// Where the settings file lives for the given APPDATA value.
std::string settingsFilePath(std::string_view appData);

/// The directory held by settings file content `json`: the last string value
/// of a top-level member named "dir" in any ASCII case. The empty text when
/// the content is not exactly one valid JSON value, is not an object or
/// null, or a "dir" member holds something other than a string or null.
/// Never throws; never recurses, so any nesting depth is safe.
std::string configDirFromJson(std::string_view json);

/// Reads the settings file named by APPDATA and returns its directory, or the
/// empty text on any problem, an APPDATA that is unset, empty or not absolute
/// among them. Never fails, never writes.
std::string readConfigDir(Platform& platform);

}  // namespace orvex
