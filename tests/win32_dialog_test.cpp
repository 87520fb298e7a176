// Where a dialog would appear, against the real system (under Wine on
// Linux). The dialog itself is read back on a virtual display by
// tests/wine/dialog_test.py.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

using Win32DialogTest = Win32TestFolder;

// The interactive station shows windows; one made by a program, as a
// service's is, does not. Wine puts every process in session 1.
TEST_F(Win32DialogTest, DesktopFactsTellAVisibleStationFromAHiddenOne) {
  const DesktopFacts own = platform_->desktopFacts();
  EXPECT_TRUE(own.stationVisible);
  ASSERT_TRUE(own.session.has_value());
  EXPECT_NE(*own.session, 0u);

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
}

}  // namespace
}  // namespace orvex::testing
