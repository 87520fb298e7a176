#include "launcher/launcher.h"

#include <optional>
#include <string>
#include <string_view>

#include "launcher/command_line.h"
#include "launcher/link.h"
#include "launcher/messages.h"
#include "launcher/quote.h"
#include "launcher/settings.h"
#include "launcher/win_path.h"
#include "platform/platform.h"

namespace orvex {
namespace {

bool isMissingFileError(ErrorCode code) {
  return code == kErrorFileNotFound || code == kErrorPathNotFound ||
         code == kErrorBadNetPath;
}

std::string systemFailureText(Platform& platform, std::string_view what,
                              std::string_view subject, ErrorCode code) {
  std::string text(what);
  text += ' ';
  text += displayed(subject);
  text += ": ";
  text += platform.systemErrorText(code);
  return text;
}

// The outcome of starting the companion: its process id, or the failure text
// that StartFailed reports.
struct CompanionStart {
  std::uint32_t processId = 0;
  std::string failure;  ///< empty after a start
};

CompanionStart startCompanion(Platform& platform, const std::string& dir,
                              const std::string& programPath) {
  if (ErrorCode code = platform.fileStatus(dir); code != 0) {
    return {0, systemFailureText(platform, "chdir", dir, code)};
  }
  const StartResult result = platform.startProcess(
      {programPath, quoteCommandLineArgument(programPath), dir});
  if (result.error != 0) {
    return {
        0, systemFailureText(platform, "fork/exec", programPath, result.error)};
  }
  return {result.processId, {}};
}

/// The message that refuses a folder named by a link, or nothing when the
/// folder may be used. Any web page can open a link, so its folder must be a
/// local, absolute one: a share or device path would make Windows contact a
/// server of the page's choosing (offering it the user's credentials) and run
/// a program from there, and a relative one would resolve against the
/// browser's own folder, inside the user's profile. Both the folder (the
/// companion's working folder) and the cleaned program path (what is queried
/// and started) must pass, since cleaning can bring a prefix to the front:
/// "\x\..\??\UNC\server\share" becomes "\??\UNC\server\share\...".
std::optional<std::string_view> linkFolderRefusal(std::string_view dir) {
  const PathForm forms[] = {pathForm(dir),
                            pathForm(joinPath(dir, kCompanionFileName))};
  for (const PathForm form : forms) {
    if (form == PathForm::NetworkOrDevice) return message::NetworkDir;
  }
  for (const PathForm form : forms) {
    if (form == PathForm::Relative) return message::RelativeDir;
  }
  return std::nullopt;
}

int fail(Platform& platform, std::string_view message) {
  platform.writeStderr(fatalReportLine(platform.localTime(), message));
  return 1;
}

}  // namespace

int runLaunch(Platform& platform, const std::vector<std::string>& args) {
  if (args.size() < 2) return fail(platform, message::MissingArgument);
  const std::string& argument = args[1];
  if (!hasOrvexScheme(argument)) {
    return fail(platform, formatMessage(message::UnknownProtocol, {argument}));
  }
  const LinkParse parsed = parseLink(argument);
  if (!parsed.ok) {
    return fail(platform, formatMessage(message::BadLink, {parsed.error}));
  }

  std::string dir = linkDirectory(parsed.link);
  // The settings file, written by the user's own front-end, may name any
  // folder; only a link's folder is held to the local, absolute ones.
  if (dir.empty()) {
    dir = readConfigDir(platform);
  } else if (const auto refusal = linkFolderRefusal(dir)) {
    return fail(platform, formatMessage(*refusal, {dir}));
  }
  if (dir.empty()) return fail(platform, message::NoProgramDir);

  const std::string programPath = joinPath(dir, kCompanionFileName);
  if (isMissingFileError(platform.fileStatus(programPath))) {
    return fail(platform,
                formatMessage(message::ProgramMissing, {programPath}));
  }

  const CompanionStart started = startCompanion(platform, dir, programPath);
  if (!started.failure.empty()) {
    return fail(platform,
                formatMessage(message::StartFailed, {started.failure}));
  }
  platform.writeStdout(formatMessage(
      message::Started, {programPath, std::to_string(started.processId)}));
  return 0;
}

}  // namespace orvex
