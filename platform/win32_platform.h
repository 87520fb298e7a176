#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace orvex {

/// The Windows platform. Its members are defined in the win32_*.cpp files
/// of this folder, one file per job, each saying in its first line which.
class Win32Platform final : public Platform {
 public:
  std::string systemErrorText(SystemError error) override;
  void writeStdout(std::string_view text) override;
  void writeStderr(std::string_view text) override;
  LocalTime localTime() override;
  ErrorStreamFacts standardErrorFacts() override;
  DesktopFacts desktopFacts() override;
  void detachConsole() override;
  void showErrorDialog(std::string_view title, std::string_view text) override;
  Outcome<Signature, SystemError> launcherSignature() override;

 private:
  Outcome<void, SystemError> doFileStatus(std::string_view path) override;
  Outcome<std::string, SystemError> doReadWholeFile(
      std::string_view path, std::size_t maxSize) override;
  DriveKind doDriveKind(std::string_view root) override;
  Outcome<FileOwner, SystemError> doFileOwner(std::string_view path) override;
  std::string doEnvironmentValue(std::string_view name) override;
  Outcome<ProcessId, SystemError> doStartProcess(
      const StartRequest& request) override;

  /// The last text written to standard error went out as console text.
  bool errorTookConsoleText_ = false;

  Outcome<RegistryKeyValues, SystemError> doRegistryValues(
      RegistryRoot root, std::string_view key) override;
  std::string doExpandedEnvironmentText(std::string_view text) override;
};

}  // namespace orvex
