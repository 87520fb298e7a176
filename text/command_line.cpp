#include "text/command_line.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view line, std::size_t pos) {
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  return pos;
}

/// Reads the program name starting at `pos`: up to the first blank, or for a
/// name that begins with a quote, up to the next quote. Backslashes are
/// ordinary characters here, since a program path is full of them.
std::string programName(std::string_view line, std::size_t* pos) {
  std::size_t start = *pos;
  std::size_t end = start;
  if (start < line.size() && line[start] == '"') {
    ++start;
    end = line.find('"', start);
    if (end == std::string_view::npos) end = line.size();
    *pos = end < line.size() ? end + 1 : end;
  } else {
    while (end < line.size() && !isBlank(line[end])) ++end;
    *pos = end;
  }
  return std::string(line.substr(start, end - start));
}

/// Reads one later argument starting at `pos` (not a blank), honouring
/// quotes and the backslashes that escape them.
std::string nextArgument(std::string_view line, std::size_t* pos) {
  std::string arg;
  bool quoted = false;
  std::size_t i = *pos;
  while (i < line.size() && (quoted || !isBlank(line[i]))) {
    std::size_t backslashes = 0;
    while (i < line.size() && line[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i < line.size() && line[i] == '"') {
      arg.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        arg += '"';
      } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        arg += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      ++i;
    } else if (backslashes > 0) {
      arg.append(backslashes, '\\');
    } else {
      arg += line[i];
      ++i;
    }
  }
  *pos = i;
  return arg;
}

}  // namespace

std::string quoteCommandLineArgument(std::string_view arg) {
  if (arg.empty()) return "\"\"";
  if (arg.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(arg);
  }
  const bool enclose = arg.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  if (enclose) out += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The backslashes before a quote are read as escapes, so each of them
      // and the quote itself need one of their own.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(enclose ? 2 * backslashes : backslashes, '\\');
  if (enclose) out += '"';
  return out;
}

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  std::vector<std::string> args;
  if (commandLine.empty()) return args;
  std::size_t pos = 0;
  args.push_back(programName(commandLine, &pos));
  for (pos = skipBlanks(commandLine, pos); pos < commandLine.size();
       pos = skipBlanks(commandLine, pos)) {
    args.push_back(nextArgument(commandLine, &pos));
  }
  return args;
}

}  // namespace orvex
