#include "launcher/fatal_report.h"

#include "launcher/launcher.h"
#include "text/timestamped_line.h"

namespace orvex {

bool standardErrorIsRead(const ErrorStreamFacts& facts) {
  switch (facts.stream) {
    case ErrorStream::DiskFile:
    case ErrorStream::Pipe:
    case ErrorStream::Device:
      return true;
    case ErrorStream::None:
    case ErrorStream::Console:
      break;
  }
  return facts.consoleProcesses >= 2;
}

bool dialogCanBeAnswered(const DesktopFacts& facts) {
  return facts.stationVisible && facts.inputDesktop &&
         facts.session.has_value() && *facts.session != 0;
}

void reportFatal(Platform& platform, const Message& message) {
  platform.writeStderr(
      timestampedLine(platform.localTime(), messageText(message)));
  const ErrorStreamFacts readers = platform.standardErrorFacts();
  if (standardErrorIsRead(readers)) return;
  if (!dialogCanBeAnswered(platform.desktopFacts())) return;
  if (readers.consoleProcesses == 1) platform.detachConsole();
  platform.showErrorDialog(kProductName, dialogText(message));
}

}  // namespace orvex
