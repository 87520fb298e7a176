#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvex {

/// `arg` quoted for a Windows command line so that the usual splitting rules
/// give it back unchanged.
std::string quoteCommandLineArgument(std::string_view arg);

/// Splits a Windows command line by the usual rules: argument 0 ends at the
/// first blank (or closing quote, with no escapes); later arguments honour
/// quotes and backslash escapes.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

}  // namespace orvex
