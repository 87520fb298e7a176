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

// A handle value this process never opened, as a stale handle would be.
const HANDLE kStaleHandle =
    reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FF0));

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
  HANDLE file = createForWriting("out.txt");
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

// The launcher writes its line whatever it was given as standard output or
// error: to no handle, INVALID_HANDLE_VALUE or a stale value this process
// never opened, the write is dropped and returns (a write that retried a
// handle the system refuses would never return, and CTest's time limit
// fails the program), and nothing lands on the other stream.
TEST_F(Win32OutputTest, WritesToAnUnusableHandleAreDropped) {
  const std::string target = path("other.txt");
  HANDLE file = createForWriting("other.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    HANDLE handle;
  };
  const Case cases[] = {
      {"none", nullptr},
      {"invalid", INVALID_HANDLE_VALUE},
      {"stale", kStaleHandle},
  };
  for (const Case& c : cases) {
    {
      StdHandleSwap out(STD_OUTPUT_HANDLE, c.handle);
      StdHandleSwap err(STD_ERROR_HANDLE, file);
      platform_->writeStdout("dropped\n");
      platform_->writeStderr(std::string(c.name) + " out\n");
    }
    StdHandleSwap out(STD_OUTPUT_HANDLE, file);
    StdHandleSwap err(STD_ERROR_HANDLE, c.handle);
    platform_->writeStderr("dropped\n");
    platform_->writeStdout(std::string(c.name) + " err\n");
  }
  CloseHandle(file);
  EXPECT_EQ(readBack(target),
            "none out\nnone err\ninvalid out\ninvalid err\nstale out\n"
            "stale err\n");
}

// Whether anyone reads the fatal report starts from where standard error
// leads; the report line is written first, as the launcher does. NUL is a
// character device like a console, and must not be taken for one.
TEST_F(Win32OutputTest, ErrorStreamFactsTellWhereStandardErrorLeads) {
  const std::string target = path("err.txt");
  HANDLE file = createForWriting("err.txt");
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  HANDLE pipeRead = nullptr;
  HANDLE pipeWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    HANDLE handle;
    ErrorStream stream;
  };
  const Case cases[] = {
      {"disk file", file, ErrorStream::DiskFile},
      {"pipe", pipeWrite, ErrorStream::Pipe},
      {"NUL", nul, ErrorStream::Device},
      {"none", nullptr, ErrorStream::None},
      {"invalid", INVALID_HANDLE_VALUE, ErrorStream::None},
      {"stale", kStaleHandle, ErrorStream::None},
  };
  for (const Case& c : cases) {
    StdHandleSwap err(STD_ERROR_HANDLE, c.handle);
    platform_->writeStderr("2026/01/01 00:00:00 report\n");
    EXPECT_EQ(platform_->standardErrorFacts().stream, c.stream) << c.name;
  }
  for (HANDLE handle : {file, nul, pipeRead, pipeWrite}) CloseHandle(handle);
  EXPECT_EQ(readBack(target), "2026/01/01 00:00:00 report\n");
}

}  // namespace
}  // namespace orvex::testing
