// Where a dialog would appear, against the real system (under Wine on
// Linux). The dialog itself is read back on a virtual display by
// tests/wine/dialog_test.py.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

using Win32DialogTest = Win32TestFolder;

// The interactive station shows windows and its default desktop takes
// input; a station made by a program, as a service's is, shows none, and a
// second desktop of the interactive station takes no input while the
// default one does. Wine puts every process in session 1.
TEST_F(Win32DialogTest, DesktopFactsTellWhereADialogWouldBeSeen) {
  const DesktopFacts own = platform_->desktopFacts();
  EXPECT_TRUE(own.stationVisible);
  EXPECT_TRUE(own.inputDesktop);
  ASSERT_TRUE(own.session.has_value());
  EXPECT_NE(*own.session, 0u);

  const HDESK ownDesktop = GetThreadDesktop(GetCurrentThreadId());
  const HDESK second = CreateDesktopW(L"orvex-test-second-desktop", nullptr,
                                      nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(SetThreadDesktop(second));
  const DesktopFacts onSecond = platform_->desktopFacts();
  SetThreadDesktop(ownDesktop);
  CloseDesktop(second);
  EXPECT_TRUE(onSecond.stationVisible);
  EXPECT_FALSE(onSecond.inputDesktop);

  const HWINSTA saved = GetProcessWindowStation();
  const HWINSTA hidden = CreateWindowStationW(L"orvex-test-hidden-station", 0,
                                              WINSTA_ALL_ACCESS, nullptr);
  ASSERT_NE(hidden, nullptr);
  ASSERT_TRUE(SetProcessWindowStation(hidden));
  const DesktopFacts inHidden = platform_->desktopFacts();
  SetProcessWindowStation(saved);
  CloseWindowStation(hidden);
  EXPECT_FALSE(inHidden.stationVisible);
  EXPECT_EQ(inHidden.session, own.session);

  EXPECT_TRUE(platform_->desktopFacts().inputDesktop);
}

}  // namespace
}  // namespace orvex::testing
