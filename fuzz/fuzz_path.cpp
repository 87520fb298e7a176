// The program path is built from a directory a web page chose. Cleaning must
// be stable and must never invent or change a volume, joining must give a
// clean path, and the command line built from the path must split back into
// exactly that path. The volume and network tests here are written apart
// from the launcher's own; the splitter is the project's own, and the
// system's CommandLineToArgvW reads the quoted form in
// tests/command_line_windows_test.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "launcher/win_path.h"
#include "text/command_line.h"

namespace {

using orvex::fuzz::require;

constexpr std::string_view kName = "corvane-desk.exe";

std::string withBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

/// True when `path` begins with two separators, "\" or "/" in any mix: a
/// share or a device path.
bool beginsWithTwoSeparators(std::string_view path) {
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

/// The volume at the front of `path`, as Windows names it: a letter and
/// ":", or two separators, a server name, one separator and a share name
/// (both names non-empty); else the empty view.
std::string_view volumeOf(std::string_view path) {
  const bool letter = !path.empty() && ((path[0] >= 'a' && path[0] <= 'z') ||
                                        (path[0] >= 'A' && path[0] <= 'Z'));
  if (letter && path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (!beginsWithTwoSeparators(path)) return {};
  std::size_t end = 2;
  while (end < path.size() && !isSeparator(path[end])) ++end;
  if (end == 2 || end + 1 >= path.size() || isSeparator(path[end + 1])) {
    return {};  // no server name, or no share name after it
  }
  ++end;
  while (end < path.size() && !isSeparator(path[end])) ++end;
  return path.substr(0, end);
}

/// The "\"-separated names after the volume and an optional root.
std::vector<std::string_view> segmentsAfterVolume(std::string_view path) {
  std::string_view rest = path.substr(volumeOf(path).size());
  if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
  std::vector<std::string_view> segments;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\\');
    segments.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return segments;
}

/// True when `path` is ".\" before a name that would read as a drive; the
/// "." is needed there to keep the path relative.
bool isGuardedDrive(std::string_view path) {
  return path.starts_with(".\\") && !volumeOf(path.substr(2)).empty();
}

/// "." only as the whole remainder or as a drive guard; ".." only as a
/// leading run of a path without root; no empty names.
bool hasOnlyNeededDots(std::string_view path) {
  const std::string_view rest = path.substr(volumeOf(path).size());
  const bool rooted = !rest.empty() && rest[0] == '\\';
  const std::vector<std::string_view> segments = segmentsAfterVolume(path);
  bool leadingParents = !rooted;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string_view name = segments[i];
    const bool guard = i == 0 && isGuardedDrive(path);
    if (name == "." && segments.size() != 1 && !guard) return false;
    if (name == ".." && !leadingParents) return false;
    if (name != "..") leadingParents = false;
    if (name.empty()) return false;
  }
  return true;
}

void checkCleaning(std::string_view input) {
  const std::string clean = orvex::cleanPath(input);
  require(!clean.empty(), "a cleaned path is never empty", input);
  require(orvex::cleanPath(clean) == clean, "cleaning is idempotent", input);
  require(clean.find('/') == std::string::npos, "a cleaned path holds no '/'",
          input);
  const std::string_view volume = volumeOf(clean);
  const bool share = volume.size() > 2 && volume.substr(0, 2) == "\\\\";
  require(clean.find("\\\\", share ? 1 : 0) == std::string::npos,
          "no doubled '\\' but the leading pair of a share", input);
  require(volume == withBackslashes(volumeOf(input)),
          "cleaning keeps the volume, only turning its slashes", input);
  require(hasOnlyNeededDots(clean), "no '.', '..' or empty names remain",
          input);
}

void checkJoin(std::string_view dir) {
  if (dir.empty()) return;  // the launcher never joins an empty directory
  const std::string joined = orvex::joinPath(dir, kName);
  require(std::string_view(joined).ends_with(kName),
          "the program path ends with the program name", dir);
  // The network check looks at the directory; cleaning must not make a
  // share or device path out of one that passed it.
  if (!beginsWithTwoSeparators(dir)) {
    require(!beginsWithTwoSeparators(joined),
            "a program path is a network path only if its directory is", dir);
  }
  require(orvex::cleanPath(joined) == joined,
          "a joined program path is already clean", dir);
  // The launcher hands this path to the system as its whole command line.
  if (joined.find('"') != std::string::npos ||
      joined.find('\0') != std::string::npos) {
    return;
  }
  const std::vector<std::string> args =
      orvex::splitCommandLine(orvex::quoteCommandLineArgument(joined));
  require(args.size() == 1 && args[0] == joined,
          "the quoted program path splits back into itself", dir);
}

void checkArgumentQuoting(std::string_view input) {
  std::string arg;
  for (const char c : input) {
    if (c != '\0') arg += c;
  }
  const std::string quotedArg = orvex::quoteCommandLineArgument(arg);
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    require(quotedArg == arg, "a plain argument is left unchanged", input);
  }
  const std::vector<std::string> args =
      orvex::splitCommandLine("p " + quotedArg);
  require(args.size() == 2 && args[1] == arg,
          "a quoted argument splits back into itself", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkCleaning(input);
  checkJoin(input);
  checkArgumentQuoting(input);
  (void)orvex::splitCommandLine(input);
  return 0;
}
