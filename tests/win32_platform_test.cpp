// The Windows platform's small members against the real system (under Wine
// on Linux).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

using Win32PlatformTest = Win32TestFolder;

TEST_F(Win32PlatformTest, EnvironmentValueAnyLengthAndCase) {
  std::string longValue = "C:\\Users\\\xE7\xA8\x8B \xF0\x9F\x98\x80";
  while (longValue.size() < 5000) longValue += "\\segment";
  ASSERT_TRUE(
      SetEnvironmentVariableW(L"ORVEX_TEST_VALUE", wide(longValue).c_str()));
  EXPECT_EQ(platform_->environmentValue("ORVEX_TEST_VALUE"), longValue);
  EXPECT_EQ(platform_->environmentValue("orvex_test_value"), longValue);
  SetEnvironmentVariableW(L"ORVEX_TEST_VALUE", nullptr);
  EXPECT_EQ(platform_->environmentValue("ORVEX_TEST_VALUE"), "");
}

}  // namespace
}  // namespace orvex::testing
