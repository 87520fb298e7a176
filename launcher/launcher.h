#pragma once

#include <string>
#include <vector>

namespace orvex {

class Platform;

/// The fixed file name of the companion program.
inline constexpr const char* kCompanionFileName = "corvane-desk.exe";

/// The product's name, as its version information and dialogs show it.
inline constexpr const char* kProductName = "orvex-launcher";

/// Runs the whole launch pass for `args` (argument 0 is the launcher) and
/// returns the exit status: 0 after the companion started and the Started
/// line was written, 1 after the one fatal report line (and, when nobody
/// reads standard error, after the user closed the dialog showing it).
int runLaunch(Platform& platform, const std::vector<std::string>& args);

}  // namespace orvex
