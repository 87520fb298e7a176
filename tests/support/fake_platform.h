#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace orvex {

/// An in-memory platform: files, folders, drives, owners and variables are
/// set up by the test, and every operation the pass asks for is recorded in
/// `calls` as one line ("status <path>", "read <path>", "drive <root>",
/// "owner <path>", "env <name>", "start <path>", and for policies
/// "registry <key>", "expand <text>", "own signature"). Names every platform
/// refuses never get here, as on the real ones, so they are not recorded;
/// `starts` holds only the requests that started. A Mark of the Web is a
/// file named like the program's stream
/// ("...\corvane-desk.exe:Zone.Identifier"), as Wine and the host build keep
/// it. Subclasses may override the operations and call these to record.
class FakePlatform : public Platform {
 public:
  std::map<std::string, std::string> files;        ///< path -> content
  std::set<std::string> folders;                   ///< existing folders
  std::map<std::string, ErrorCode> statusErrors;   ///< forced status results
  std::map<std::string, std::string> environment;  ///< exact names
  std::map<std::string, ErrorCode> readErrors;     ///< forced read results
  std::map<std::string, DriveKind> drives;         ///< root -> kind; else Fixed
  std::map<std::string, FileOwner> owners;       ///< path -> owner; else user's
  std::map<std::string, ErrorCode> ownerErrors;  ///< forced owner results
  ErrorCode startError = 0;                      ///< 0: starts succeed
  ProcessId startedId = 4242;
  LocalTime now{2026, 3, 7, 9, 5, 4};
  /// What standardErrorFacts and desktopFacts answer: by default a pipe
  /// someone reads, on a desktop where a person could answer a dialog.
  ErrorStreamFacts errorFacts{ErrorStream::Pipe, 0};
  DesktopFacts desktop{true, 1};

  std::vector<std::string> calls;
  std::vector<StartRequest> starts;
  std::string out;
  std::string err;
  std::vector<std::string> dialogs;  ///< "title: text" of each dialog shown
  /// What the fatal report asked of the platform after its line, in order:
  /// "stderr facts", "desktop facts", "detach console", "dialog".
  std::vector<std::string> reportSteps;

  std::string systemErrorText(SystemError error) override {
    return "system error " + std::to_string(error.code);
  }

  void writeStdout(std::string_view text) override { out += text; }
  void writeStderr(std::string_view text) override { err += text; }
  LocalTime localTime() override { return now; }
  ErrorStreamFacts standardErrorFacts() override {
    reportSteps.push_back("stderr facts");
    return errorFacts;
  }
  DesktopFacts desktopFacts() override {
    reportSteps.push_back("desktop facts");
    return desktop;
  }
  void detachConsole() override { reportSteps.push_back("detach console"); }
  void showErrorDialog(std::string_view title, std::string_view text) override {
    reportSteps.push_back("dialog");
    dialogs.push_back(std::string(title) + ": " + std::string(text));
  }

 protected:
  Outcome<void, SystemError> doFileStatus(std::string_view path) override {
    calls.push_back("status " + std::string(path));
    const std::string key(path);
    if (auto it = statusErrors.find(key); it != statusErrors.end()) {
      if (it->second == 0) return done;
      return SystemError{it->second};
    }
    if (files.count(key) || folders.count(key)) return done;
    return SystemError{kErrorFileNotFound};
  }

  Outcome<std::string, SystemError> doReadWholeFile(
      std::string_view path, std::size_t maxSize) override {
    calls.push_back("read " + std::string(path));
    const std::string key(path);
    if (auto it = readErrors.find(key); it != readErrors.end()) {
      return SystemError{it->second};
    }
    auto it = files.find(key);
    if (it == files.end()) return SystemError{kErrorFileNotFound};
    if (it->second.size() > maxSize) return SystemError{kErrorFileTooLarge};
    return it->second;
  }

  DriveKind doDriveKind(std::string_view root) override {
    calls.push_back("drive " + std::string(root));
    auto it = drives.find(std::string(root));
    return it == drives.end() ? DriveKind::Fixed : it->second;
  }

  Outcome<FileOwner, SystemError> doFileOwner(std::string_view path) override {
    calls.push_back("owner " + std::string(path));
    const std::string key(path);
    if (auto it = ownerErrors.find(key); it != ownerErrors.end()) {
      return SystemError{it->second};
    }
    auto it = owners.find(key);
    return it == owners.end() ? FileOwner::CurrentUser : it->second;
  }

  std::string doEnvironmentValue(std::string_view name) override {
    calls.push_back("env " + std::string(name));
    auto it = environment.find(std::string(name));
    return it == environment.end() ? std::string() : it->second;
  }

  Outcome<ProcessId, SystemError> doStartProcess(
      const StartRequest& request) override {
    calls.push_back("start " + request.applicationPath);
    starts.push_back(request);
    if (startError != 0) return SystemError{startError};
    return startedId;
  }

  // An administrator's policies, and signatures.
 public:
  /// Registry keys by full name ("HKLM\\SOFTWARE\\..."): their values; a
  /// key named in neither map does not exist. Recorded as "registry <name>".
  std::map<std::string, std::vector<RegistryValue>> registry;
  std::map<std::string, ErrorCode> registryErrors;  ///< forced key results
  /// What launcherSignature answers (recorded as "own signature"); by
  /// default an unsigned launcher.
  Outcome<Signature, SystemError> ownSignature = Signature{};

  Outcome<Signature, SystemError> launcherSignature() override {
    calls.push_back("own signature");
    return ownSignature;
  }

 protected:
  Outcome<RegistryKeyValues, SystemError> doRegistryValues(
      RegistryRoot root, std::string_view key) override {
    const std::string name =
        std::string(registryRootName(root)) + "\\" + std::string(key);
    calls.push_back("registry " + name);
    if (auto it = registryErrors.find(name); it != registryErrors.end()) {
      return SystemError{it->second};
    }
    auto it = registry.find(name);
    if (it == registry.end()) return RegistryKeyValues{};
    return RegistryKeyValues{it->second};
  }

  /// Each %NAME% whose NAME is in `environment` replaced by its value.
  std::string doExpandedEnvironmentText(std::string_view text) override {
    calls.push_back("expand " + std::string(text));
    std::string out(text);
    for (const auto& [name, value] : environment) {
      const std::string reference = "%" + name + "%";
      for (std::size_t at = out.find(reference); at != std::string::npos;
           at = out.find(reference, at + value.size())) {
        out.replace(at, reference.size(), value);
      }
    }
    return out;
  }
};

}  // namespace orvex
