#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// The form of `path` to hand to a Windows file call, or to CreateProcessW as
/// the application name: `path` itself unless it or its full path reaches
/// MAX_PATH; then the extended-length ("\\?\" or "\\?\UNC\") form of its full
/// path from GetFullPathNameW, which needs no LongPathsEnabled policy. A
/// device or NT path is kept as it is (see systemPathFor in long_path.h).
/// Every system call that reads a path the launcher was given goes through
/// this; `path` holds no NUL.
std::wstring longPathForm(std::wstring_view path);

/// The working folder to hand to CreateProcessW for `folder`, which Windows
/// takes only under MAX_PATH: `folder` itself when its full path fits, else
/// its 8.3 form (GetShortPathNameW) when the volume keeps one that fits, else
/// `folder` itself, for the system to refuse with its own error.
std::wstring workingFolderForm(std::wstring_view folder);

}  // namespace orvex
