#include "launcher/launcher.h"

#include <string>
#include <string_view>
#include <utility>

#include "launcher/fatal_report.h"
#include "launcher/link.h"
#include "launcher/messages.h"
#include "launcher/settings.h"
#include "launcher/win_path.h"
#include "launcher/zone_identifier.h"
#include "platform/platform.h"
#include "text/command_line.h"
#include "text/outcome.h"

namespace orvex {
namespace {

bool isMissingFile(SystemError error) {
  return error.code == kErrorFileNotFound || error.code == kErrorPathNotFound ||
         error.code == kErrorBadNetPath;
}

/// "what subject: system text", the subject labelled in its display form.
Message systemFailure(Platform& platform, std::string_view what,
                      Message subject, SystemError error) {
  return composeMessage("%v %s: %v",
                        {ownWords(what), std::move(subject),
                         ownWords(platform.systemErrorText(error))});
}

/// Refuses a folder named by a link unless it is a drive-absolute one
/// ("D:\Apps"). Any web page can open a link: a share or device path would
/// make Windows contact a server of the page's choosing (offering it the
/// user's credentials) and run a program from there; a relative folder
/// would resolve against the browser's own folder, inside the user's
/// profile; and a rooted one ("\Apps") against the drive of whatever
/// program handed the launcher the link, which may be a share. Both the
/// folder (the companion's working folder) and the cleaned program path made
/// from it (what is queried and started) must pass, since cleaning can bring
/// a prefix to the front: "\x\..\??\UNC\server\share" becomes
/// "\??\UNC\server\share\...".
Outcome<void, Message> linkFolderAllowed(std::string_view dir,
                                         std::string_view programPath) {
  const PathForm forms[] = {pathForm(dir), pathForm(programPath)};
  for (const PathForm form : forms) {
    if (form == PathForm::NetworkOrDevice) {
      return composeMessage(message::NetworkDir,
                            {labelled(label::LinkFolder, dir)});
    }
  }
  for (const PathForm form : forms) {
    if (form != PathForm::DriveAbsolute) {
      return composeMessage(message::RelativeDir,
                            {labelled(label::LinkFolder, dir)});
    }
  }
  return done;
}

/// Refuses a link's folder on a drive that is not one of this computer's own
/// disks: a drive letter mapped to a share reaches a server as a share path
/// does, and a disc image or a stick is how a program is carried past the
/// browser's download checks. A letter with no drive behind it goes on, so
/// that the existence test reports the program missing.
Outcome<void, Message> driveAllowed(Platform& platform, std::string_view dir,
                                    std::string_view programPath) {
  switch (platform.driveKind(driveRoot(programPath))) {
    case DriveKind::Fixed:
    case DriveKind::RamDisk:
    case DriveKind::NoSuchDrive:
      return done;
    case DriveKind::Remote:
      return composeMessage(message::NetworkDir,
                            {labelled(label::LinkFolder, dir)});
    case DriveKind::Removable:
    case DriveKind::CdRom:
    case DriveKind::Unknown:
      break;
  }
  return composeMessage(message::RemovableDir,
                        {labelled(label::LinkFolder, dir)});
}

/// Where the companion is: its folder, the cleaned program path in it, and
/// whether a link named the folder (rather than the settings file).
struct ProgramLocation {
  std::string dir;
  std::string path;
  bool fromLink = false;
};

/// The program's folder under the label that says who chose it.
Message folderText(const ProgramLocation& program) {
  return labelled(program.fromLink ? label::LinkFolder : label::SettingsFolder,
                  program.dir);
}

/// The program path under the label that says whose folder it was made from.
Message programText(const ProgramLocation& program) {
  return labelled(
      program.fromLink ? label::LinkProgram : label::SettingsProgram,
      program.path);
}

/// The program's location, from the link's folder or else the settings
/// file's. The settings file, written by the user's own front-end, may name
/// any folder (a share on purpose, even); only a link's folder is held to
/// drive-absolute folders on this computer's own disks.
Outcome<ProgramLocation, Message> locateProgram(Platform& platform,
                                                const Link& link) {
  std::string dir = linkDirectory(link);
  const bool fromLink = !dir.empty();
  if (!fromLink) dir = readConfigDir(platform);
  if (dir.empty()) return composeMessage(message::NoProgramDir, {});
  std::string path = joinPath(dir, kCompanionFileName);
  if (fromLink) {
    const Outcome<void, Message> folder = linkFolderAllowed(dir, path);
    if (folder.failed()) return folder.error();
    const Outcome<void, Message> drive = driveAllowed(platform, dir, path);
    if (drive.failed()) return drive.error();
  }
  return ProgramLocation{std::move(dir), std::move(path), fromLink};
}

/// Refuses a program that a browser marked as downloaded from the internet
/// or a restricted site. Opened from Explorer, Windows would warn before
/// running such a file; a process started directly gets no such check, so a
/// page could otherwise have the user's browser save a program and then
/// start it with one more link. A mark that cannot be read, or says nothing
/// readable, counts as such a mark; only a file without one, or with a zone
/// of this computer, the intranet or trusted sites, goes on.
Outcome<void, Message> notDownloaded(Platform& platform,
                                     const std::string& programPath) {
  const Outcome<std::string, SystemError> mark = platform.readWholeFile(
      programPath + std::string(kZoneIdentifierStream), kMaxZoneIdentifierSize);
  if (mark.failed() && isMissingFile(mark.error())) return done;
  if (!mark.failed() && isFromTrustedZone(mark.value())) return done;
  return composeMessage(message::DownloadedProgram,
                        {labelled(label::LinkProgram, programPath)});
}

/// Refuses a program owned by another user: on a shared computer anyone may
/// write to folders such as C:\Users\Public, and what they leave there would
/// start with the rights of whoever clicks. Installers and the user's own
/// copies leave the user, SYSTEM, Administrators or TrustedInstaller as the
/// owner. An owner that cannot be read (a file system that keeps none)
/// vouches for nobody, and counts as another user.
Outcome<void, Message> ownedByATrustedAccount(Platform& platform,
                                              const std::string& programPath) {
  const Outcome<FileOwner, SystemError> owner = platform.fileOwner(programPath);
  if (!owner.failed() && owner.value() != FileOwner::Other) return done;
  return composeMessage(message::ForeignProgram,
                        {labelled(label::LinkProgram, programPath)});
}

/// The companion's working folder exists: done, else the failure that
/// StartFailed reports.
Outcome<void, Message> workingFolderFound(Platform& platform,
                                          const ProgramLocation& program) {
  const Outcome<void, SystemError> found = platform.fileStatus(program.dir);
  if (found.failed()) {
    return systemFailure(platform, "chdir", folderText(program), found.error());
  }
  return done;
}

/// Creates the companion's process: its id, or the failure that StartFailed
/// reports.
Outcome<ProcessId, Message> createCompanion(Platform& platform,
                                            const ProgramLocation& program) {
  const Outcome<ProcessId, SystemError> started = platform.startProcess(
      {program.path, quoteCommandLineArgument(program.path), program.dir});
  if (started.failed()) {
    return systemFailure(platform, "fork/exec", programText(program),
                         started.error());
  }
  return started.value();
}

/// Starts the companion at `program`, the Started line once it runs. A
/// program from a link's folder must also be neither downloaded nor another
/// user's; the file is checked just before its process is created, after
/// the working folder, so that a name the system refuses still ends with
/// the chdir text.
Outcome<std::string, Message> startCompanion(Platform& platform,
                                             const ProgramLocation& program) {
  const Outcome<void, Message> folder = workingFolderFound(platform, program);
  if (folder.failed()) {
    return composeMessage(message::StartFailed, {folder.error()});
  }
  if (program.fromLink) {
    const Outcome<void, Message> unmarked =
        notDownloaded(platform, program.path);
    if (unmarked.failed()) return unmarked.error();
    const Outcome<void, Message> owned =
        ownedByATrustedAccount(platform, program.path);
    if (owned.failed()) return owned.error();
  }
  const Outcome<ProcessId, Message> started =
      createCompanion(platform, program);
  if (started.failed()) {
    return composeMessage(message::StartFailed, {started.error()});
  }
  return formatMessage(message::Started,
                       {program.path, std::to_string(started.value())});
}

/// The steps of the pass in order: the Started line, or the message that the
/// first failing step ends the pass with.
Outcome<std::string, Message> launch(Platform& platform,
                                     const std::vector<std::string>& args) {
  if (args.size() < 2) return composeMessage(message::MissingArgument, {});
  const std::string& argument = args[1];
  if (!hasOrvexScheme(argument)) {
    return composeMessage(message::UnknownProtocol,
                          {labelled(label::Link, argument)});
  }
  const Outcome<Link> parsed = parseLink(argument);
  if (parsed.failed()) {
    return composeMessage(
        message::BadLink,
        {labelledAsShown(label::UnparsedLink, parsed.error().text)});
  }
  const Outcome<ProgramLocation, Message> located =
      locateProgram(platform, parsed.value());
  if (located.failed()) return located.error();
  const ProgramLocation& program = located.value();

  const Outcome<void, SystemError> found = platform.fileStatus(program.path);
  if (found.failed() && isMissingFile(found.error())) {
    return composeMessage(message::ProgramMissing, {programText(program)});
  }
  return startCompanion(platform, program);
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
