// Who owns an open file, against the real system (under Wine on Linux, where
// every file reads back as the current user's and owners cannot be
// changed), and the owner kinds for SIDs the system itself makes.
#include "platform/win32_file_owner.h"

#include <gtest/gtest.h>
#include <windows.h>
// sddl.h needs windows.h first.
#include <sddl.h>

#include <string>

#include "tests/support/win32_test_folder.h"

namespace orvex::testing {
namespace {

using Win32FileOwnerTest = Win32TestFolder;

/// The bytes of the SID written as `text` ("S-1-5-18"), parsed by the system.
SidBytes sidOf(const wchar_t* text) {
  PSID sid = nullptr;
  EXPECT_TRUE(ConvertStringSidToSidW(text, &sid)) << narrow(text);
  if (sid == nullptr) return {};
  SidBytes bytes = sidBytes(sid);
  LocalFree(sid);
  return bytes;
}

TEST(OwnerKind, NamesTheTrustedAccountsAndNobodyElse) {
  const SidBytes user = sidOf(L"S-1-5-21-1004336348-1177238915-682003330-1001");
  struct Case {
    const wchar_t* owner;
    FileOwner kind;
  };
  const Case cases[] = {
      {L"S-1-5-21-1004336348-1177238915-682003330-1001",
       FileOwner::CurrentUser},
      {L"S-1-5-18", FileOwner::System},
      {L"S-1-5-32-544", FileOwner::Administrators},
      {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
       FileOwner::TrustedInstaller},
      // Another user of the same machine, everyone, the Users group, and
      // look-alikes that share a prefix with a trusted account.
      {L"S-1-5-21-1004336348-1177238915-682003330-1002", FileOwner::Other},
      {L"S-1-1-0", FileOwner::Other},
      {L"S-1-5-32-545", FileOwner::Other},
      {L"S-1-5-18-1", FileOwner::Other},
      {L"S-1-5-32", FileOwner::Other},
      {L"S-1-5-80-956008885-3418522649-1831038044-1853292631",
       FileOwner::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ownerKind(sidOf(c.owner), user), c.kind) << narrow(c.owner);
  }
}

TEST_F(Win32FileOwnerTest, FilesAndFoldersTheUserMadeAreTheUsers) {
  const std::string file = writeFile("corvane-desk.exe", "MZ");
  for (const std::string& path : {file, dir_}) {
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    const Outcome<FileOwner, SystemError> owner =
        FileOwnerReader().ownerOf(handle);
    CloseHandle(handle);
    ASSERT_FALSE(owner.failed()) << path << ": " << owner.error().code;
    EXPECT_EQ(owner.value(), FileOwner::CurrentUser) << path;
  }
}

TEST_F(Win32FileOwnerTest, OwnerOfAHandleThatCannotTellIsAnError) {
  // Opened without READ_CONTROL: the descriptor cannot be read.
  const std::string file = writeFile("corvane-desk.exe", "MZ");
  const HANDLE handle =
      CreateFileW(wide(file).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const Outcome<FileOwner, SystemError> owner =
      FileOwnerReader().ownerOf(handle);
  CloseHandle(handle);
  EXPECT_TRUE(owner.failed());
}

}  // namespace
}  // namespace orvex::testing
