#pragma once

// What the Windows platform tests share: a fresh folder per test, whose name
// holds a space and Chinese text, and small helpers around the system.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "platform/win32_text.h"

namespace orvex::testing {

using orvex::wide;

inline std::string narrow(std::wstring_view text) {
  return orvex::narrow(text.data(), text.size());
}

inline std::string systemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  return narrow(std::wstring_view(buffer, length));
}

/// Waits for the process `id` to end and returns its exit code.
inline DWORD exitCodeOf(DWORD id) {
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return 0xFFFFFFFF;
  WaitForSingleObject(process, 10000);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

/// Swaps one standard handle for the length of a test.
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

/// A fresh folder for each test, removed after it, and the real platform.
class Win32TestFolder : public ::testing::Test {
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
    for (const std::string& name : folders_) {
      RemoveDirectoryW(wide(name).c_str());
    }
    RemoveDirectoryW(wide(dir_).c_str());
  }

  std::string path(std::string_view name) const {
    return dir_ + "\\" + std::string(name);
  }

  /// A new file `name` in the folder, open for writing and readable by
  /// others meanwhile; removed after the test. The caller closes it.
  HANDLE createForWriting(std::string_view name) {
    const std::string full = path(name);
    created_.push_back(full);
    return CreateFileW(wide(full).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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

  std::string makeFolder(std::string_view name) {
    const std::string full = path(name);
    EXPECT_TRUE(CreateDirectoryW(wide(full).c_str(), nullptr));
    folders_.insert(folders_.begin(), full);  // removed before its parent
    return full;
  }

  /// The whole file, read by the platform with room for `maxSize` bytes.
  std::string readBack(const std::string& full,
                       std::size_t maxSize = kLargeFile) {
    const Outcome<std::string, SystemError> content =
        platform_->readWholeFile(full, maxSize);
    EXPECT_FALSE(content.failed()) << full << ": " << content.error().code;
    return content.failed() ? "" : content.value();
  }

  /// The error code of a whole-file read, 0 when it succeeds.
  ErrorCode readErrorOf(std::string_view full,
                        std::size_t maxSize = kLargeFile) {
    const Outcome<std::string, SystemError> content =
        platform_->readWholeFile(full, maxSize);
    return content.failed() ? content.error().code : 0;
  }

  static constexpr std::size_t kLargeFile = 16 * 1024 * 1024;

  /// The error code of a file status query, 0 when the path exists.
  ErrorCode statusOf(std::string_view full) {
    const Outcome<void, SystemError> found = platform_->fileStatus(full);
    return found.failed() ? found.error().code : 0;
  }

  /// The error code of a start, 0 when it started.
  ErrorCode startErrorOf(const StartRequest& request) {
    const Outcome<ProcessId, SystemError> started =
        platform_->startProcess(request);
    return started.failed() ? started.error().code : 0;
  }

  std::unique_ptr<Platform> platform_ = makeSystemPlatform();
  std::string dir_;
  std::vector<std::string> created_;
  std::vector<std::string> folders_;
};

}  // namespace orvex::testing
