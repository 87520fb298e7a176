// File status and whole-file reading against the real system (under Wine on
// Linux).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

using namespace std::string_literals;

using Win32FilesTest = Win32TestFolder;

TEST_F(Win32FilesTest, FileStatusOfFilesFoldersAndMissingNames) {
  const std::string file = writeFile("corvane-desk.exe", "x");
  EXPECT_EQ(statusOf(file), 0u);
  EXPECT_EQ(statusOf(dir_), 0u);
  EXPECT_EQ(statusOf(path("absent.exe")), kErrorFileNotFound);
  EXPECT_EQ(statusOf(path("absent\\corvane-desk.exe")), kErrorPathNotFound);
}

// A NUL must never cut a path short: each name below would exist if it were
// cut at the NUL, and each call refuses it instead.
TEST_F(Win32FilesTest, EmbeddedNulIsRefusedNotTruncated) {
  const std::string file = writeFile("settings.json", "{}");
  EXPECT_EQ(statusOf(file + "\0.missing"s), kErrorInvalidName);
  EXPECT_EQ(statusOf(dir_ + "\0\\x"s), kErrorInvalidName);
  EXPECT_FALSE(platform_->readWholeFile(file + "\0.missing"s).has_value());
}

// Bytes that are not UTF-8 must never be replaced on the way to the system:
// each name below holds 0xFF where a file or folder named with U+FFFD exists,
// and each call refuses it instead of reaching that look-alike.
TEST_F(Win32FilesTest, BytesThatAreNotUtf8AreRefusedNotReplaced) {
  const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
  const std::string file = writeFile(replacement + ".json", "{}");
  makeFolder(replacement);
  ASSERT_EQ(statusOf(file), 0u);

  EXPECT_EQ(statusOf(path("\xFF.json")), kErrorInvalidName);
  EXPECT_EQ(statusOf(path("\xFF")), kErrorInvalidName);
  EXPECT_FALSE(platform_->readWholeFile(path("\xFF.json")).has_value());
}

TEST_F(Win32FilesTest, ReadsWholeFileBytesUnchanged) {
  const std::string bytes = "{\"dir\":\"D:\\\\\xE7\xA8\x8B\"}\r\n\0\xFF"s;
  EXPECT_EQ(readBack(writeFile("a.json", bytes)), bytes);
  EXPECT_EQ(readBack(writeFile("empty.json", "")), "");
  const std::string large(Platform::kMaxFileSize, ' ');
  EXPECT_EQ(readBack(writeFile("limit.json", large)).size(), large.size());
}

TEST_F(Win32FilesTest, ReadRefusesMissingFoldersAndOversizedFiles) {
  EXPECT_FALSE(platform_->readWholeFile(path("absent.json")).has_value());
  EXPECT_FALSE(platform_->readWholeFile(dir_).has_value());
  const std::string over(Platform::kMaxFileSize + 1, ' ');
  EXPECT_FALSE(
      platform_->readWholeFile(writeFile("big.json", over)).has_value());
}

// The front-end may hold the file open for writing, or be replacing it, while
// the launcher reads it.
TEST_F(Win32FilesTest, ReadsFileThatAWriterHoldsOpen) {
  const std::string file = writeFile("held.json", "{\"dir\":\"C:\\\\A\"}");
  HANDLE writer =
      CreateFileW(wide(file).c_str(), GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readBack(file), "{\"dir\":\"C:\\\\A\"}");
  CloseHandle(writer);
}

}  // namespace
}  // namespace orvex::testing
