#include "launcher/launcher.h"

#include <optional>
#include <string>
#include <string_view>

#include "launcher/command_line.h"
#include "launcher/link.h"
#include "launcher/messages.h"
#include "launcher/settings.h"
#include "launcher/win_path.h"
#include "platform/platform.h"

namespace orvex {
namespace {

// A step either yields its value or the message that ends the run.
struct Failure {
  std::string message;
};

bool isMissingFileError(ErrorCode code) {
  return code == kErrorFileNotFound || code == kErrorPathNotFound ||
         code == kErrorBadNetPath;
}

std::string systemFailureText(Platform& platform, std::string_view what,
                              std::string_view subject, ErrorCode code) {
  std::string text(what);
  text += ' ';
  text += subject;
  text += ": ";
  text += platform.systemErrorText(code);
  return text;
}

// The directory named by the link, or the failure that ends the run. A link
// may not point at a network share or device path: any web page can open it,
// and a remote folder would both leak the user's credentials to that server
// and run a program from it.
std::optional<Failure> checkLinkDirectory(std::string_view dir) {
  if (beginsWithTwoSeparators(dir)) {
    return Failure{formatMessage(message::NetworkDir, {dir})};
  }
  return std::nullopt;
}

// Starts the companion; returns its process id or the StartFailed text.
struct Started {
  std::uint32_t processId = 0;
};

std::optional<Failure> startCompanion(Platform& platform,
                                      const std::string& dir,
                                      const std::string& programPath,
                                      Started* started) {
  if (ErrorCode code = platform.fileStatus(dir); code != 0) {
    return Failure{
        formatMessage(message::StartFailed,
                      {systemFailureText(platform, "chdir", dir, code)})};
  }
  StartRequest request;
  request.applicationPath = programPath;
  request.commandLine = quoteCommandLineArgument(programPath);
  request.workingDirectory = dir;
  const StartResult result = platform.startProcess(request);
  if (result.error != 0) {
    return Failure{formatMessage(
        message::StartFailed,
        {systemFailureText(platform, "fork/exec", programPath, result.error)})};
  }
  started->processId = result.processId;
  return std::nullopt;
}

int fail(Platform& platform, const Failure& failure) {
  platform.writeStderr(fatalReportLine(platform.localTime(), failure.message));
  return 1;
}

}  // namespace

int runLaunch(Platform& platform, const std::vector<std::string>& args) {
  if (args.size() < 2) {
    return fail(platform, {std::string(message::MissingArgument)});
  }
  const std::string& argument = args[1];
  if (!hasOrvexScheme(argument)) {
    return fail(platform,
                {formatMessage(message::UnknownProtocol, {argument})});
  }
  const LinkParse parsed = parseLink(argument);
  if (!parsed.ok) {
    return fail(platform, {formatMessage(message::BadLink, {parsed.error})});
  }

  std::string dir = linkDirectory(parsed.link);
  if (!dir.empty()) {
    if (auto failure = checkLinkDirectory(dir)) return fail(platform, *failure);
  } else {
    dir = readConfigDir(platform);
  }
  if (dir.empty()) {
    return fail(platform, {std::string(message::NoProgramDir)});
  }

  const std::string programPath = joinPath(dir, kCompanionFileName);
  if (ErrorCode code = platform.fileStatus(programPath);
      isMissingFileError(code)) {
    return fail(platform,
                {formatMessage(message::ProgramMissing, {programPath})});
  }

  Started started;
  if (auto failure = startCompanion(platform, dir, programPath, &started)) {
    return fail(platform, *failure);
  }
  platform.writeStdout(formatMessage(
      message::Started, {programPath, std::to_string(started.processId)}));
  return 0;
}

}  // namespace orvex
