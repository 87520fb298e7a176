// When the fatal report shows a dialog besides its line, against the
// in-memory platform: every mix of where standard error leads and where a
// dialog would appear, including the service's window station and session 0
// that Wine cannot stand in for, and a desktop that takes no input.
#include "launcher/fatal_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace orvex {
namespace {

TEST(ReportFatal, ShowsADialogOnlyWhereNobodyReadsAndAPersonCanAnswer) {
  using Steps = std::vector<std::string>;
  const Steps kRead = {"stderr facts"};
  const Steps kNoDialog = {"stderr facts", "desktop facts"};
  const Steps kDialog = {"stderr facts", "desktop facts", "dialog"};
  const Steps kDetachedDialog = {"stderr facts", "desktop facts",
                                 "detach console", "dialog"};
  const DesktopFacts kUserDesktop{true, 1, true};
  struct Case {
    const char* name;
    ErrorStreamFacts error;
    DesktopFacts desktop;
    Steps steps;
  };
  const Case cases[] = {
      {"disk file", {ErrorStream::DiskFile, 0}, kUserDesktop, kRead},
      {"pipe", {ErrorStream::Pipe, 0}, kUserDesktop, kRead},
      {"NUL, no console", {ErrorStream::Device, 0}, kUserDesktop, kRead},
      {"NUL, console alone", {ErrorStream::Device, 1}, kUserDesktop, kRead},
      {"console shared", {ErrorStream::Console, 2}, kUserDesktop, kRead},
      {"console shared by many",
       {ErrorStream::Console, 5},
       kUserDesktop,
       kRead},
      {"console alone",
       {ErrorStream::Console, 1},
       kUserDesktop,
       kDetachedDialog},
      {"none, no console", {ErrorStream::None, 0}, kUserDesktop, kDialog},
      {"none, console alone",
       {ErrorStream::None, 1},
       kUserDesktop,
       kDetachedDialog},
      {"none, station not visible",
       {ErrorStream::None, 0},
       {false, 1, true},
       kNoDialog},
      {"console alone, station not visible",
       {ErrorStream::Console, 1},
       {false, 1, true},
       kNoDialog},
      {"none, another desktop takes input",
       {ErrorStream::None, 0},
       {true, 1, false},
       kNoDialog},
      {"console alone, another desktop takes input",
       {ErrorStream::Console, 1},
       {true, 1, false},
       kNoDialog},
      {"none, session 0", {ErrorStream::None, 0}, {true, 0, true}, kNoDialog},
      {"none, session unknown",
       {ErrorStream::None, 0},
       {true, std::nullopt, true},
       kNoDialog},
      {"none, another user session",
       {ErrorStream::None, 0},
       {true, 7, true},
       kDialog},
  };
  const Message message = composeMessage(
      message::ProgramMissing,
      {labelled(label::LinkProgram, "D:\\Gone\\corvane-desk.exe")});
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.errorFacts = c.error;
    fake.desktop = c.desktop;
    reportFatal(fake, message);
    EXPECT_EQ(fake.err,
              "2026/03/07 09:05:04 程序不存在: D:\\Gone\\corvane-desk.exe\n")
        << c.name;
    EXPECT_EQ(fake.reportSteps, c.steps) << c.name;
    const bool shown = c.steps.back() == "dialog";
    EXPECT_EQ(fake.dialogs, shown
                                ? std::vector<std::string>{"orvex-launcher: " +
                                                           dialogText(message)}
                                : std::vector<std::string>{})
        << c.name;
  }
}

}  // namespace
}  // namespace orvex
