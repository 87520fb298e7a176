// The Windows platform against the real system (run under Wine on Linux).
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/system_platform.h"
#include "platform/utf16.h"

namespace orvex {
namespace {

using namespace std::string_literals;

std::wstring wide(std::string_view text) {
  const std::u16string utf16 = utf8ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string narrow(std::wstring_view text) {
  return utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

// A fresh folder whose name holds a space and Chinese text, removed after.
class Win32PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    static int serial = 0;
    dir_ = narrow(temp) + "orvex test \xE7\xA8\x8B\xE5\xBA\x8F " +
           std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial);
    ASSERT_TRUE(CreateDirectoryW(wide(dir_).c_str(), nullptr));
  }

  void TearDown() override {
    for (const std::string& name : created_) {
      DeleteFileW(wide(name).c_str());
    }
    RemoveDirectoryW(wide(dir_ + "\\sub").c_str());
    RemoveDirectoryW(wide(dir_).c_str());
  }

  std::string path(std::string_view name) const {
    return dir_ + "\\" + std::string(name);
  }

  std::string writeFile(std::string_view name, std::string_view content) {
    const std::string full = path(name);
    created_.push_back(full);
    HANDLE file = CreateFileW(wide(full).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, content.data(),
                          static_cast<DWORD>(content.size()), &written,
                          nullptr));
    CloseHandle(file);
    return full;
  }

  std::string readBack(const std::string& full) {
    std::string content;
    EXPECT_TRUE(platform_->readWholeFile(full, &content));
    return content;
  }

  std::unique_ptr<Platform> platform_ = makeSystemPlatform(0, nullptr);
  std::string dir_;
  std::vector<std::string> created_;
};

// Swaps one standard handle for the length of a test.
class StdHandleSwap {
 public:
  StdHandleSwap(DWORD which, HANDLE replacement)
      : which_(which), saved_(GetStdHandle(which)) {
    SetStdHandle(which, replacement);
  }
  ~StdHandleSwap() { SetStdHandle(which_, saved_); }

 private:
  DWORD which_;
  HANDLE saved_;
};

std::string systemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  return narrow(std::wstring_view(buffer, length));
}

// Waits for the process `id` to end and returns its exit code.
DWORD exitCodeOf(DWORD id) {
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return 0xFFFFFFFF;
  WaitForSingleObject(process, 10000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

TEST_F(Win32PlatformTest, FileStatusOfFilesFoldersAndMissingNames) {
  const std::string file = writeFile("corvane-desk.exe", "x");
  EXPECT_EQ(platform_->fileStatus(file), 0u);
  EXPECT_EQ(platform_->fileStatus(dir_), 0u);
  EXPECT_EQ(platform_->fileStatus(path("absent.exe")), kErrorFileNotFound);
  EXPECT_EQ(platform_->fileStatus(path("absent\\corvane-desk.exe")),
            kErrorPathNotFound);
}

// A NUL must never cut a path short: each name below would exist if it were
// cut at the NUL, and each call refuses it instead.
TEST_F(Win32PlatformTest, EmbeddedNulIsRefusedNotTruncated) {
  const std::string file = writeFile("settings.json", "{}");
  EXPECT_EQ(platform_->fileStatus(file + "\0.missing"s), kErrorInvalidName);
  EXPECT_EQ(platform_->fileStatus(dir_ + "\0\\x"s), kErrorInvalidName);
  std::string content = "untouched";
  EXPECT_FALSE(platform_->readWholeFile(file + "\0.missing"s, &content));
  EXPECT_EQ(content, "untouched");

  const std::string cmd = systemFolder() + "\\cmd.exe";
  const StartRequest good{cmd, "cmd.exe /c exit 0", dir_};
  const StartRequest cases[] = {
      {cmd + "\0x"s, good.commandLine, good.workingDirectory},
      {cmd, good.commandLine + "\0x"s, good.workingDirectory},
      {cmd, good.commandLine, dir_ + "\0x"s},
  };
  for (const StartRequest& request : cases) {
    const StartResult result = platform_->startProcess(request);
    EXPECT_EQ(result.error, kErrorInvalidName);
    EXPECT_EQ(result.processId, 0u);
  }
}

// Bytes that are not UTF-8 must never be replaced on the way to the system:
// each name below holds 0xFF where a file or folder named with U+FFFD exists,
// and each call refuses it instead of reaching that look-alike.
TEST_F(Win32PlatformTest, BytesThatAreNotUtf8AreRefusedNotReplaced) {
  const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
  const std::string file = writeFile(replacement + ".json", "{}");
  ASSERT_TRUE(CreateDirectoryW(wide(path(replacement)).c_str(), nullptr));
  const std::string cmd = systemFolder() + "\\cmd.exe";
  const std::string copy = path(replacement + ".exe");
  created_.push_back(copy);
  ASSERT_TRUE(CopyFileW(wide(cmd).c_str(), wide(copy).c_str(), FALSE));
  ASSERT_EQ(platform_->fileStatus(file), 0u);

  EXPECT_EQ(platform_->fileStatus(path("\xFF.json")), kErrorInvalidName);
  EXPECT_EQ(platform_->fileStatus(path("\xFF")), kErrorInvalidName);
  std::string content = "untouched";
  EXPECT_FALSE(platform_->readWholeFile(path("\xFF.json"), &content));
  EXPECT_EQ(content, "untouched");
  const StartRequest cases[] = {
      {path("\xFF.exe"), "x.exe /c exit 0", dir_},
      {cmd, "cmd.exe /c exit 0", path("\xFF")},
  };
  for (const StartRequest& request : cases) {
    const StartResult result = platform_->startProcess(request);
    EXPECT_EQ(result.error, kErrorInvalidName);
    EXPECT_EQ(result.processId, 0u);
  }
  RemoveDirectoryW(wide(path(replacement)).c_str());
}

TEST_F(Win32PlatformTest, ReadsWholeFileBytesUnchanged) {
  const std::string bytes = "{\"dir\":\"D:\\\\\xE7\xA8\x8B\"}\r\n\0\xFF"s;
  EXPECT_EQ(readBack(writeFile("a.json", bytes)), bytes);
  EXPECT_EQ(readBack(writeFile("empty.json", "")), "");
  const std::string large(Platform::kMaxFileSize, ' ');
  EXPECT_EQ(readBack(writeFile("limit.json", large)).size(), large.size());
}

TEST_F(Win32PlatformTest, ReadRefusesMissingFoldersAndOversizedFiles) {
  std::string content;
  EXPECT_FALSE(platform_->readWholeFile(path("absent.json"), &content));
  EXPECT_FALSE(platform_->readWholeFile(dir_, &content));
  const std::string over(Platform::kMaxFileSize + 1, ' ');
  EXPECT_FALSE(platform_->readWholeFile(writeFile("big.json", over), &content));
  EXPECT_TRUE(content.empty());
}

// The front-end may hold the file open for writing, or be replacing it, while
// the launcher reads it.
TEST_F(Win32PlatformTest, ReadsFileThatAWriterHoldsOpen) {
  const std::string file = writeFile("held.json", "{\"dir\":\"C:\\\\A\"}");
  HANDLE writer =
      CreateFileW(wide(file).c_str(), GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readBack(file), "{\"dir\":\"C:\\\\A\"}");
  CloseHandle(writer);
}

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

TEST_F(Win32PlatformTest, SystemErrorTextHasNoLineBreakOrFallsBack) {
  const std::string text = platform_->systemErrorText(kErrorFileNotFound);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  EXPECT_EQ(platform_->systemErrorText(0x7FFFFFF0u),
            "winapi error #2147483632");
}

// The companion runs in the working directory given and gets the
// launcher's environment; the launcher does not wait for it.
TEST_F(Win32PlatformTest, StartsProcessInWorkingDirectory) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"ORVEX_TEST_MARK", L"handed on"));
  const std::string cmd = systemFolder() + "\\cmd.exe";
  const StartResult result = platform_->startProcess(
      {cmd, "cmd.exe /c cd > here.txt && set >> here.txt", dir_});
  SetEnvironmentVariableW(L"ORVEX_TEST_MARK", nullptr);
  ASSERT_EQ(result.error, 0u);
  ASSERT_NE(result.processId, 0u);
  EXPECT_EQ(exitCodeOf(result.processId), 0u);
  created_.push_back(path("here.txt"));
  const std::string report = readBack(path("here.txt"));
  EXPECT_NE(report.find("orvex test"), std::string::npos) << report;
  EXPECT_NE(report.find("ORVEX_TEST_MARK=handed on"), std::string::npos)
      << report;
}

TEST_F(Win32PlatformTest, StartFailureCarriesTheSystemError) {
  const StartResult missing =
      platform_->startProcess({path("absent.exe"), "absent.exe", dir_});
  EXPECT_EQ(missing.error, kErrorFileNotFound);
  ASSERT_TRUE(CreateDirectoryW(wide(path("sub")).c_str(), nullptr));
  EXPECT_NE(platform_->startProcess({path("sub"), "sub", dir_}).error, 0u);
}

// A launcher without usable standard output or error still starts the
// companion; that slot is simply left empty.
TEST_F(Win32PlatformTest, StartsWithoutUsableOutputHandles) {
  // A handle value this process never opened, as a stale handle would be.
  const HANDLE stale = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7FF0));
  const HANDLE unusable[] = {nullptr, INVALID_HANDLE_VALUE, stale};
  const std::string cmd = systemFolder() + "\\cmd.exe";
  for (HANDLE handle : unusable) {
    StdHandleSwap out(STD_OUTPUT_HANDLE, handle);
    StdHandleSwap err(STD_ERROR_HANDLE, handle);
    const StartResult result =
        platform_->startProcess({cmd, "cmd.exe /c exit 3", dir_});
    ASSERT_EQ(result.error, 0u);
    EXPECT_EQ(exitCodeOf(result.processId), 3u);
    platform_->writeStdout("ignored\n");  // must not fail or crash
  }
}

// Output that is not a console receives the UTF-8 bytes unchanged.
TEST_F(Win32PlatformTest, RedirectedOutputGetsUtf8Bytes) {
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
}  // namespace orvex
