// A companion held open against the real system (under Wine on Linux): what
// the open file tells, and that nobody can rename, delete or rewrite it or
// its folder while it is held.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/long_path.h"
#include "platform/win32_long_path.h"
#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

constexpr const char* kName = "corvane-desk.exe";
constexpr DWORD kShareEverything =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class HeldProgramTest : public Win32TestFolder {
 protected:
  /// Holds `name` in `folder`; fails the test when that fails.
  std::unique_ptr<HeldProgram> hold(const std::string& folder,
                                    const std::string& name = kName) {
    Outcome<std::unique_ptr<HeldProgram>, SystemError> held =
        platform_->holdProgram(folder, name);
    EXPECT_FALSE(held.failed()) << folder << ": " << held.error().code;
    if (held.failed()) return nullptr;
    return std::move(held).takeValue();
  }

  ErrorCode holdErrorOf(const std::string& folder,
                        const std::string& name = kName) {
    const auto held = platform_->holdProgram(folder, name);
    return held.failed() ? held.error().code : 0;
  }
};

TEST_F(HeldProgramTest, TellsWhatTheOpenFileIs) {
  writeFile(kName, "MZ");
  const std::unique_ptr<HeldProgram> held = hold(dir_);
  ASSERT_NE(held, nullptr);
  const auto finalPath = held->finalPath();
  ASSERT_FALSE(finalPath.failed()) << finalPath.error().code;
  // The system's own form of the path, the folder's name as created.
  EXPECT_TRUE(finalPath.value().starts_with("\\\\?\\")) << finalPath.value();
  EXPECT_TRUE(finalPath.value().ends_with(dir_.substr(dir_.rfind('\\')) +
                                          "\\corvane-desk.exe"))
      << finalPath.value();
  EXPECT_TRUE(held->isPlainFile().value());
  EXPECT_EQ(held->fileOwner().value(), FileOwner::CurrentUser);
  EXPECT_EQ(held->folderOwner().value(), FileOwner::CurrentUser);
  EXPECT_EQ(held->nameCount().value(), 1u);
  ASSERT_TRUE(held->mark(1024).failed());
  EXPECT_EQ(held->mark(1024).error().code, kErrorFileNotFound);
}

TEST_F(HeldProgramTest, ReadsTheMarkOfTheFileHeld) {
  writeFile(kName, "MZ");
  // Wine keeps a stream as a file of that name beside the program.
  writeFile("corvane-desk.exe:Zone.Identifier",
            "[ZoneTransfer]\r\nZoneId=3\r\n");
  const std::unique_ptr<HeldProgram> held = hold(dir_);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->mark(1024).value(), "[ZoneTransfer]\r\nZoneId=3\r\n");
  EXPECT_EQ(held->mark(4).error().code, kErrorFileTooLarge);
}

TEST_F(HeldProgramTest, CountsEveryNameOfTheFile) {
  const std::string program = writeFile(kName, "MZ");
  const std::string other = path("elsewhere.exe");
  ASSERT_TRUE(
      CreateHardLinkW(wide(other).c_str(), wide(program).c_str(), nullptr));
  created_.push_back(other);
  const std::unique_ptr<HeldProgram> held = hold(dir_);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->nameCount().value(), 2u);
}

TEST_F(HeldProgramTest, AFolderBearingTheNameIsNoPlainFile) {
  makeFolder(kName);
  const std::unique_ptr<HeldProgram> held = hold(dir_);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(held->isPlainFile().value());
}

TEST_F(HeldProgramTest, NothingThereIsMissing) {
  const std::string file = writeFile("plain.txt", "x");
  struct Case {
    std::string folder;
    ErrorCode code;
  };
  const Case cases[] = {
      {dir_, kErrorFileNotFound},
      {path("absent"), kErrorFileNotFound},
      {path("absent\\deeper"), kErrorPathNotFound},
      // A file where the folder should be holds no program.
      {file, kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    const ErrorCode code = holdErrorOf(c.folder);
    // Wine and Windows differ on which of the two a missing folder gives;
    // both mean "not there" to the launcher.
    if (c.code == kErrorFileNotFound && c.folder != dir_) {
      EXPECT_TRUE(code == kErrorFileNotFound || code == kErrorPathNotFound)
          << c.folder << ": " << code;
    } else {
      EXPECT_EQ(code, c.code) << c.folder;
    }
  }
  EXPECT_EQ(holdErrorOf(dir_ + std::string("\0x", 2)), kErrorInvalidName);
}

// While held, the folder and the file keep their names and content: a swap
// of the folder, a rename or deletion of the file and a write to it are all
// refused, and the folder stays the one the file was opened in.
TEST_F(HeldProgramTest, NobodyRenamesDeletesOrWritesWhatIsHeld) {
  const std::string folder = makeFolder("app");
  const std::string program = folder + "\\" + kName;
  created_.push_back(program);
  {
    const HANDLE file = CreateFileW(wide(program).c_str(), GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  const std::unique_ptr<HeldProgram> held = hold(folder);
  ASSERT_NE(held, nullptr);
  const std::wstring moved = wide(path("moved"));
  EXPECT_FALSE(MoveFileExW(wide(folder).c_str(), moved.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(wide(program).c_str(),
                           wide(folder + "\\other.exe").c_str(), 0));
  EXPECT_FALSE(DeleteFileW(wide(program).c_str()));
  const HANDLE writer =
      CreateFileW(wide(program).c_str(), GENERIC_WRITE, kShareEverything,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

TEST_F(HeldProgramTest, WhatIsHeldCanStillBeReadAndRun) {
  // Another reader (a virus scanner, the loader) is not kept out, and the
  // program starts from its final path while it is held.
  const std::string cmd = systemFolder() + "\\cmd.exe";
  const std::string copy = path(kName);
  created_.push_back(copy);
  ASSERT_TRUE(CopyFileW(wide(cmd).c_str(), wide(copy).c_str(), FALSE));
  const std::unique_ptr<HeldProgram> held = hold(dir_);
  ASSERT_NE(held, nullptr);
  const HANDLE reader =
      CreateFileW(wide(copy).c_str(), GENERIC_READ, kShareEverything, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  const Outcome<ProcessId, SystemError> started = platform_->startProcess(
      {held->finalPath().value(), "corvane-desk.exe /c exit 4", dir_});
  ASSERT_FALSE(started.failed()) << started.error().code;
  EXPECT_EQ(exitCodeOf(started.value()), 4u);
}

TEST(ApplicationPathForm, PrefersThePlainFormWhereItNamesTheSameFile) {
  struct Case {
    std::wstring reported;
    std::wstring expected;
  };
  const std::wstring deep = L"C:\\" + std::wstring(300, L'x') + L"\\a.exe";
  const Case cases[] = {
      {L"\\\\?\\C:\\Apps\\a.exe", L"C:\\Apps\\a.exe"},
      // Windows' normalisation would drop the dot or name a device: the
      // plain form would name another file.
      {L"\\\\?\\C:\\Apps.\\a.exe", L"\\\\?\\C:\\Apps.\\a.exe"},
      {L"\\\\?\\C:\\Apps\\a.exe ", L"\\\\?\\C:\\Apps\\a.exe "},
      {L"\\\\?\\C:\\Apps\\NUL", L"\\\\?\\C:\\Apps\\NUL"},
      {L"\\\\?\\" + deep, L"\\\\?\\" + deep},
      {L"\\\\?\\Volume{1}\\a.exe", L"\\\\?\\Volume{1}\\a.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(applicationPathForm(c.reported), c.expected)
        << narrow(c.reported);
  }
}

TEST(WorkingFolderForm, IsTheFullFormWhereItFits) {
  EXPECT_EQ(workingFolderForm(L"C:/Apps/x/../Tool/"), L"C:\\Apps\\Tool\\");
  EXPECT_EQ(workingFolderForm(L"C:\\Apps"), L"C:\\Apps");
}

}  // namespace
}  // namespace orvex::testing
