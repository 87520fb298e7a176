#include "launcher/launcher.h"

#include <optional>
#include <string>
#include <string_view>

#include "launcher/fatal_report.h"
#include "launcher/link.h"
#include "launcher/messages.h"
#include "launcher/settings.h"
#include "launcher/win_path.h"
#include "platform/platform.h"
#include "text/command_line.h"
#include "text/failure.h"

namespace orvex {
namespace {

bool isMissingFile(SystemError error) {
  return error.code == kErrorFileNotFound || error.code == kErrorPathNotFound ||
         error.code == kErrorBadNetPath;
}

/// "what subject: system text", the subject in its display form.
Message systemFailure(Platform& platform, std::string_view what,
                      std::string_view subject, SystemError error) {
  return composeMessage(
      "%v %s: %v",
      {ownWords(what), subject, ownWords(platform.systemErrorText(error))});
}

/// Refuses a folder named by a link unless it is a local, absolute one. Any
/// web page can open a link: a share or device path would make Windows
/// contact a server of the page's choosing (offering it the user's
/// credentials) and run a program from there, and a relative one would
/// resolve against the browser's own folder, inside the user's profile. Both
/// the folder (the companion's working folder) and the cleaned program path
/// made from it (what is queried and started) must pass, since cleaning can
/// bring a prefix to the front: "\x\..\??\UNC\server\share" becomes
/// "\??\UNC\server\share\...".
std::optional<Message> checkLinkFolder(std::string_view dir,
                                       std::string_view programPath) {
  const PathForm forms[] = {pathForm(dir), pathForm(programPath)};
  for (const PathForm form : forms) {
    if (form == PathForm::NetworkOrDevice) {
      return composeMessage(message::NetworkDir, {dir});
    }
  }
  for (const PathForm form : forms) {
    if (form == PathForm::Relative) {
      return composeMessage(message::RelativeDir, {dir});
    }
  }
  return std::nullopt;
}

/// Where the companion is: its folder and the cleaned program path in it.
struct ProgramLocation {
  std::string dir;
  std::string path;
};

/// The program's location, from the link's folder or else the settings
/// file's. The settings file, written by the user's own front-end, may name
/// any folder; only a link's folder is held to the local, absolute ones.
Outcome<ProgramLocation, Message> locateProgram(Platform& platform,
                                                const Link& link) {
  std::string dir = linkDirectory(link);
  const bool fromLink = !dir.empty();
  if (!fromLink) dir = readConfigDir(platform);
  if (dir.empty()) return composeMessage(message::NoProgramDir, {});
  std::string path = joinPath(dir, kCompanionFileName);
  if (fromLink) {
    if (std::optional<Message> refused = checkLinkFolder(dir, path)) {
      return *std::move(refused);
    }
  }
  return ProgramLocation{std::move(dir), std::move(path)};
}

/// Starts the companion in `dir`: its process id, or the failure that
/// StartFailed reports.
Outcome<ProcessId, Message> startCompanion(Platform& platform,
                                           const std::string& dir,
                                           const std::string& programPath) {
  if (const std::optional<SystemError> error = platform.fileStatus(dir)) {
    return systemFailure(platform, "chdir", dir, *error);
  }
  const Outcome<ProcessId, SystemError> started = platform.startProcess(
      {programPath, quoteCommandLineArgument(programPath), dir});
  if (started.failed()) {
    return systemFailure(platform, "fork/exec", programPath, started.error());
  }
  return started.value();
}

/// The steps of the pass in order: the Started line, or the message that the
/// first failing step ends the pass with.
Outcome<std::string, Message> launch(Platform& platform,
                                     const std::vector<std::string>& args) {
  if (args.size() < 2) return composeMessage(message::MissingArgument, {});
  const std::string& argument = args[1];
  if (!hasOrvexScheme(argument)) {
    return composeMessage(message::UnknownProtocol, {argument});
  }
  const Outcome<Link> parsed = parseLink(argument);
  if (parsed.failed()) {
    return composeMessage(message::BadLink,
                          {insertedAsShown(parsed.error().text)});
  }
  const Outcome<ProgramLocation, Message> located =
      locateProgram(platform, parsed.value());
  if (located.failed()) return located.error();
  const ProgramLocation& program = located.value();

  const std::optional<SystemError> status = platform.fileStatus(program.path);
  if (status && isMissingFile(*status)) {
    return composeMessage(message::ProgramMissing, {program.path});
  }
  const Outcome<ProcessId, Message> started =
      startCompanion(platform, program.dir, program.path);
  if (started.failed()) {
    return composeMessage(message::StartFailed, {started.error()});
  }
  return formatMessage(message::Started,
                       {program.path, std::to_string(started.value())});
}

}  // namespace

int runLaunch(Platform& platform, const std::vector<std::string>& args) {
  const Outcome<std::string, Message> outcome = launch(platform, args);
  if (outcome.failed()) {
    // A click in a browser leaves nobody to read the line, so the user may
    // learn why nothing started from a dialog as well.
    reportFatal(platform, outcome.error());
    return 1;
  }
  platform.writeStdout(outcome.value());
  return 0;
}

}  // namespace orvex
