#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvex {

/// The platform of the machine the program was built for.
std::unique_ptr<Platform> makeSystemPlatform();

/// The launcher's command-line arguments, argument 0 being the launcher
/// itself. `argc` and `argv` are main's; the Windows build ignores them and
/// splits its own UTF-16 command line by the Windows rules instead.
std::vector<std::string> commandLineArguments(int argc, char** argv);

/// Ends the process with `status` at once.
[[noreturn]] void exitProcess(int status);

}  // namespace orvex
