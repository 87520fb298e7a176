// Starting a process against the real system (under Wine on Linux). What the
// companion inherits is seen from inside it by the Wine end-to-end suite.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

using namespace std::string_literals;

using Win32StartProcessTest = Win32TestFolder;

// The companion runs in the working directory given and gets the
// launcher's environment; the launcher does not wait for it.
TEST_F(Win32StartProcessTest, StartsProcessInWorkingDirectory) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEX_TEST_MARK", L"handed on"));
  const std::string cmd = systemFolder() + "\\cmd.exe";
  const Outcome<ProcessId, SystemError> started = platform_->startProcess(
      {cmd, "cmd.exe /c cd > here.txt && set >> here.txt", dir_});
  SetEnvironmentVariableW(L"ORVEX_TEST_MARK", nullptr);
  ASSERT_FALSE(started.failed()) << started.error().code;
  ASSERT_NE(started.value(), 0u);
  EXPECT_EQ(exitCodeOf(started.value()), 0u);
  created_.push_back(path("here.txt"));
  const std::string report = readBack(path("here.txt"));
  EXPECT_NE(report.find("orvex test"), std::string::npos) << report;
  EXPECT_NE(report.find("ORVEX_TEST_MARK=handed on"), std::string::npos)
      << report;
}

TEST_F(Win32StartProcessTest, StartFailureCarriesTheSystemError) {
  EXPECT_EQ(startErrorOf({path("absent.exe"), "absent.exe", dir_}),
            kErrorFileNotFound);
  const std::string sub = makeFolder("sub");
  EXPECT_NE(startErrorOf({sub, "sub", dir_}), 0u);
}

// A NUL must never cut a request short: cut at the NUL, each would start
// cmd.exe.
TEST_F(Win32StartProcessTest, EmbeddedNulIsRefusedNotTruncated) {
  const std::string cmd = systemFolder() + "\\cmd.exe";
  const StartRequest cases[] = {
      {cmd + "\0x"s, "cmd.exe /c exit 0", dir_},
      {cmd, "cmd.exe /c exit 0\0x"s, dir_},
      {cmd, "cmd.exe /c exit 0", dir_ + "\0x"s},
  };
  for (const StartRequest& request : cases) {
    EXPECT_EQ(startErrorOf(request), kErrorInvalidName);
  }
}

// Bytes that are not UTF-8 must never be replaced on the way to the system:
// a copy of cmd.exe and a folder named with U+FFFD exist, and requests that
// hold 0xFF in their place are refused instead of reaching them.
TEST_F(Win32StartProcessTest, BytesThatAreNotUtf8AreRefusedNotReplaced) {
  const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
  makeFolder(replacement);
  const std::string cmd = systemFolder() + "\\cmd.exe";
  const std::string copy = path(replacement + ".exe");
  created_.push_back(copy);
  ASSERT_TRUE(CopyFileW(wide(cmd).c_str(), wide(copy).c_str(), FALSE));
  const StartRequest cases[] = {
      {path("\xFF.exe"), "x.exe /c exit 0", dir_},
      {cmd, "cmd.exe /c exit 0", path("\xFF")},
  };
  for (const StartRequest& request : cases) {
    EXPECT_EQ(startErrorOf(request), kErrorInvalidName);
  }
}

// CreateProcessW takes a working folder only under MAX_PATH, even for a
// long-path-aware program on a machine that allows long paths: a deeper
// folder is handed over in its 8.3 form, where the companion then runs.
TEST_F(Win32StartProcessTest, LongWorkingFolderIsHandedOverInItsShortForm) {
  std::string deep = dir_;
  std::string name;
  for (int depth = 0; deep.size() < 300; ++depth) {
    name += (depth ? "\\" : "") + std::string("\xE6\xB7\xB1 folder ") +
            std::string(40, 'x') + std::to_string(depth);
    deep = makeFolder(name);
  }
  wchar_t shortForm[MAX_PATH];
  const DWORD length =
      GetShortPathNameW(wide(deep).c_str(), shortForm, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, MAX_PATH - 1);
  const std::string cmd = systemFolder() + "\\cmd.exe";
  const std::string report = path("cwd.txt");
  created_.push_back(report);
  const Outcome<ProcessId, SystemError> started = platform_->startProcess(
      {cmd, "cmd.exe /c cd > \"" + report + "\"", deep});
  ASSERT_FALSE(started.failed()) << started.error().code;
  EXPECT_EQ(exitCodeOf(started.value()), 0u);
  EXPECT_EQ(readBack(report),
            narrow(std::wstring_view(shortForm, length)) + "\r\n");
}

// A launcher without usable standard output or error still starts the
// companion; that slot is simply left empty. (What the launcher then writes
// there is dropped: win32_output_test.)
TEST_F(Win32StartProcessTest, StartsWithoutUsableOutputHandles) {
  // A handle value this process never opened, as a stale handle would be.
  const HANDLE stale = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FF0));
  const HANDLE unusable[] = {nullptr, INVALID_HANDLE_VALUE, stale};
  const std::string cmd = systemFolder() + "\\cmd.exe";
  for (HANDLE handle : unusable) {
    StdHandleSwap out(STD_OUTPUT_HANDLE, handle);
    StdHandleSwap err(STD_ERROR_HANDLE, handle);
    const Outcome<ProcessId, SystemError> started =
        platform_->startProcess({cmd, "cmd.exe /c exit 3", dir_});
    ASSERT_FALSE(started.failed()) << started.error().code;
    EXPECT_EQ(exitCodeOf(started.value()), 3u);
  }
}

}  // namespace
}  // namespace orvex::testing
