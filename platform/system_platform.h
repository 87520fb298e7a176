#pragma once

#include <memory>

#include "platform/platform.h"

namespace orvex {

/// The platform of the machine the program was built for. `argc` and `argv`
/// are main's; the Windows build ignores them and splits its own UTF-16
/// command line instead.
std::unique_ptr<Platform> makeSystemPlatform(int argc, char** argv);

}  // namespace orvex
