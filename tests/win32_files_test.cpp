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
  EXPECT_EQ(readErrorOf(file + "\0.missing"s), kErrorInvalidName);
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
  EXPECT_EQ(readErrorOf(path("\xFF.json")), kErrorInvalidName);
}

TEST_F(Win32FilesTest, ReadsWholeFileBytesUnchanged) {
  const std::string bytes = "{\"dir\":\"D:\\\\\xE7\xA8\x8B\"}\r\n\0\xFF"s;
  EXPECT_EQ(readBack(writeFile("a.json", bytes)), bytes);
  EXPECT_EQ(readBack(writeFile("empty.json", "")), "");
  const std::string large(kLargeFile, ' ');
  EXPECT_EQ(readBack(writeFile("limit.json", large)).size(), large.size());
  EXPECT_EQ(readBack(writeFile("small.json", "1234"), 4), "1234");
}

TEST_F(Win32FilesTest, ReadSaysWhyItFails) {
  EXPECT_EQ(readErrorOf(path("absent.json")), kErrorFileNotFound);
  EXPECT_EQ(readErrorOf(path("absent\\x.json")), kErrorPathNotFound);
  EXPECT_NE(readErrorOf(dir_), 0u);
  const std::string over(kLargeFile + 1, ' ');
  EXPECT_EQ(readErrorOf(writeFile("big.json", over)), kErrorFileTooLarge);
  EXPECT_EQ(readErrorOf(writeFile("five.json", "12345"), 4),
            kErrorFileTooLarge);
}

// Wine keeps no alternate data streams: a name with ":Zone.Identifier" is a
// file of its own beside the program there. On Windows it is the stream.
TEST_F(Win32FilesTest, ReadsTheStreamNamedAfterAProgram) {
  const std::string program = writeFile("corvane-desk.exe", "MZ");
  EXPECT_EQ(readErrorOf(program + ":Zone.Identifier"), kErrorFileNotFound);
  const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\n";
  writeFile("corvane-desk.exe:Zone.Identifier", mark);
  EXPECT_EQ(readBack(program + ":Zone.Identifier"), mark);
}

TEST_F(Win32FilesTest, DriveKindOfTheSystemDriveAndOfNoDrive) {
  const std::string systemRoot = systemFolder().substr(0, 3);
  EXPECT_EQ(platform_->driveKind(systemRoot), DriveKind::Fixed) << systemRoot;
  // The first letter from the end that no drive uses.
  const DWORD used = GetLogicalDrives();
  int free = 25;
  while (free >= 0 && (used & (1u << free))) --free;
  ASSERT_GE(free, 0);
  const std::string unused =
      std::string(1, static_cast<char>('A' + free)) + ":\\";
  EXPECT_EQ(platform_->driveKind(unused), DriveKind::NoSuchDrive) << unused;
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
