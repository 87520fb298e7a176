#include "launcher/launcher.h"

#include <optional>
#include <string>
#include <string_view>

#include "launcher/link.h"
#include "launcher/messages.h"
#include "launcher/settings.h"
#include "launcher/win_path.h"
#include "platform/platform.h"
#include "text/command_line.h"
#include "text/failure.h"
#include "text/quote.h"

namespace orvex {
namespace {

bool isMissingFile(SystemError error) {
  return error.code == kErrorFileNotFound || error.code == kErrorPathNotFound ||
         error.code == kErrorBadNetPath;
}

/// "what subject: system text", the subject in its display form.
Failure systemFailure(Platform& platform, std::string_view what,
                      std::string_view subject, SystemError error) {
  std::string text(what);
  text += ' ';
  text += displayed(subject);
  text += ": ";
  text += platform.systemErrorText(error);
  return Failure{std::move(text)};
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
std::optional<Failure> checkLinkFolder(std::string_view dir,
                                       std::string_view programPath) {
  const PathForm forms[] = {pathForm(dir), pathForm(programPath)};
  for (const PathForm form : forms) {
    if (form == PathForm::NetworkOrDevice) {
      return Failure{formatMessage(message::NetworkDir, {dir})};
    }
  }
  for (const PathForm form : forms) {
    if (form == PathForm::Relative) {
      return Failure{formatMessage(message::RelativeDir, {dir})};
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
Outcome<ProgramLocation> locateProgram(Platform& platform, const Link& link) {
  std::string dir = linkDirectory(link);
  const bool fromLink = !dir.empty();
  if (!fromLink) dir = readConfigDir(platform);
  if (dir.empty()) return Failure{std::string(message::NoProgramDir)};
  std::string path = joinPath(dir, kCompanionFileName);
  if (fromLink) {
    if (std::optional<Failure> refused = checkLinkFolder(dir, path)) {
      return *std::move(refused);
    }
  }
  return ProgramLocation{std::move(dir), std::move(path)};
}

/// Starts the companion in `dir`: its process id, or the failure text that
/// StartFailed reports.
Outcome<ProcessId> startCompanion(Platform& platform, const std::string& dir,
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
Outcome<std::string> launch(Platform& platform,
                            const std::vector<std::string>& args) {
  if (args.size() < 2) return Failure{std::string(message::MissingArgument)};
  const std::string& argument = args[1];
  if (!hasOrvexScheme(argument)) {
    return Failure{formatMessage(message::UnknownProtocol, {argument})};
  }
  const Outcome<Link> parsed = parseLink(argument);
  if (parsed.failed()) {
    return Failure{formatMessage(message::BadLink, {parsed.error().text})};
  }
  const Outcome<ProgramLocation> located =
      locateProgram(platform, parsed.value());
  if (located.failed()) return located.error();
  const ProgramLocation& program = located.value();

  const std::optional<SystemError> status = platform.fileStatus(program.path);
  if (status && isMissingFile(*status)) {
    return Failure{formatMessage(message::ProgramMissing, {program.path})};
  }
  const Outcome<ProcessId> started =
      startCompanion(platform, program.dir, program.path);
  if (started.failed()) {
    return Failure{formatMessage(message::StartFailed, {started.error().text})};
  }
  return formatMessage(message::Started,
                       {program.path, std::to_string(started.value())});
}

/// Writes the fatal report line for `message` to standard error. A click in a
/// browser leaves nobody to read it (the line goes nowhere, or into a console
/// window that closes as the launcher exits), so then the message is shown
/// in a dialog as well: the user must learn why nothing started.
void reportFatal(Platform& platform, std::string_view message) {
  platform.writeStderr(fatalReportLine(platform.localTime(), message));
  if (!platform.standardErrorIsRead()) {
    platform.showErrorDialog(kProductName, dialogText(message));
  }
}

}  // namespace

int runLaunch(Platform& platform, const std::vector<std::string>& args) {
  const Outcome<std::string> outcome = launch(platform, args);
  if (outcome.failed()) {
    reportFatal(platform, outcome.error().text);
    return 1;
  }
  platform.writeStdout(outcome.value());
  return 0;
}

}  // namespace orvex
