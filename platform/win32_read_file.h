#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace orvex {

/// Everything left in the open `file`, or why not: a read error, or
/// kErrorFileTooLarge as soon as the content grows past `maxSize`.
Outcome<std::string, SystemError> contentToEnd(HANDLE file,
                                               std::size_t maxSize);

}  // namespace orvex
