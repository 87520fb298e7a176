#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

class Platform;

/// The largest settings file the launcher reads; a larger one gives the
/// empty text.
inline constexpr std::size_t kMaxSettingsFileSize = 16 * 1024 * 1024;

/// Where the settings file lives for the given APPDATA value: APPDATA and
/// "vestrolin\launcher_config.json" joined by exactly one separator, not
/// cleaned. Nothing when APPDATA is not absolute (unset, empty, relative),
/// names only a root, or the join would make a network or device path of a
/// local one: then no settings file is read.
std::optional<std::string> settingsFilePath(std::string_view appData);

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
