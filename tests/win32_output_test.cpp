// The system's error texts and standard output against the real system
// (under Wine on Linux). Console output is seen by the Wine end-to-end suite
// on a pseudo-terminal.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

using Win32OutputTest = Win32TestFolder;

TEST_F(Win32OutputTest, SystemErrorTextHasNoLineBreakOrFallsBack) {
  const std::string text =
      platform_->systemErrorText(SystemError{kErrorFileNotFound});
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  EXPECT_EQ(platform_->systemErrorText(SystemError{0x7FFFFFF0u}),
            "winapi error #2147483632");
}

// Output that is not a console receives the UTF-8 bytes unchanged.
TEST_F(Win32OutputTest, RedirectedOutputGetsUtf8Bytes) {
  const std::string target = path("out.txt");
  created_.push_back(target);
  HANDLE file =
      CreateFileW(wide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string line =
      "\xE5\xB7\xB2\xE5\x90\xAF\xE5\x8A\xA8: D:\\A (PID: 7)\n";
  {
    StdHandleSwap out(STD_OUTPUT_HANDLE, file);
    StdHandleSwap err(STD_ERROR_HANDLE, file);
    platform_->writeStdout(line);
    platform_->writeStderr("\xFF\n");
  }
  CloseHandle(file);
  EXPECT_EQ(readBack(target), line + "\xFF\n");
}

}  // namespace
}  // namespace orvex::testing
