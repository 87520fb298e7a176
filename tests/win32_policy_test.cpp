// Registry reads and variable expansion for the administrator's policies,
// against the real registry (Wine's, under Wine). The test writes keys of
// its own, under a name no policy uses, and removes them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32_text.h"

namespace orvex {
namespace {

class Win32PolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = "Software\\orvex-launcher-test-" +
           std::to_string(GetCurrentProcessId());
  }
  void TearDown() override {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeW(root, wide(key_).c_str());
    }
  }

  /// Writes value `name` of `type` with the raw `data` under the test's key.
  void write(HKEY root, const std::wstring& name, DWORD type,
             const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, wide(key_).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  std::string key_;
  std::unique_ptr<Platform> platform_ = makeSystemPlatform();
};

/// The bytes of a UTF-16 text as the registry keeps it, with `nulls`
/// terminating nulls.
std::vector<BYTE> utf16Bytes(const std::wstring& text, int nulls = 1) {
  std::vector<BYTE> bytes;
  for (const wchar_t unit : text + std::wstring(nulls, L'\0')) {
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  return bytes;
}

TEST_F(Win32PolicyTest, ValuesAsTheLauncherReadsThem) {
  using Type = RegistryValue::Type;
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
    Type readAs;
    std::string text;
    std::uint32_t number;
  };
  std::vector<BYTE> oddText = utf16Bytes(L"C:\\Apps");
  oddText.pop_back();
  const Case cases[] = {
      {L"1", REG_SZ, utf16Bytes(L"C:\\Apps"), Type::Text, "C:\\Apps", 0},
      {L"2", REG_EXPAND_SZ, utf16Bytes(L"%ProgramFiles%\\vestrolin"),
       Type::ExpandableText, "%ProgramFiles%\\vestrolin", 0},
      {L"\x4E2D\x6587", REG_SZ, utf16Bytes(L"D:\\\x7A0B\x5E8F"), Type::Text,
       "D:\\\xE7\xA8\x8B\xE5\xBA\x8F", 0},
      {L"no terminator", REG_SZ, utf16Bytes(L"C:\\A", 0), Type::Text, "C:\\A",
       0},
      {L"three terminators", REG_SZ, utf16Bytes(L"C:\\A", 3), Type::Text,
       "C:\\A", 0},
      {L"a null inside", REG_SZ, utf16Bytes(std::wstring(L"C:\\A\0B", 6)),
       Type::Text, std::string("C:\\A\0B", 6), 0},
      {L"a lone surrogate", REG_SZ, utf16Bytes(L"C:\\\xD800"), Type::Text,
       "C:\\\xED\xA0\x80", 0},
      {L"empty", REG_SZ, {}, Type::Text, "", 0},
      {L"odd size", REG_SZ, oddText, Type::Other, "", 0},
      {L"on", REG_DWORD, {1, 0, 0, 0}, Type::Number, "", 1},
      {L"large",
       REG_DWORD,
       {0x78, 0x56, 0x34, 0x12},
       Type::Number,
       "",
       0x12345678},
      {L"short number", REG_DWORD, {1, 0}, Type::Other, "", 0},
      {L"big-endian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, Type::Other, "", 0},
      {L"quad", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, Type::Other, "", 0},
      {L"multi", REG_MULTI_SZ, utf16Bytes(L"C:\\A", 2), Type::Other, "", 0},
      {L"binary", REG_BINARY, {1}, Type::Other, "", 0},
  };
  for (const Case& c : cases) write(HKEY_CURRENT_USER, c.name, c.type, c.data);

  const auto read = platform_->registryValues(RegistryRoot::CurrentUser, key_);
  ASSERT_FALSE(read.failed()) << read.error().code;
  ASSERT_TRUE(read.value());
  const std::vector<RegistryValue>& values = *read.value();
  ASSERT_EQ(values.size(), std::size(cases));
  for (const Case& c : cases) {
    const std::string name = narrow(c.name, wcslen(c.name));
    const auto found =
        std::find_if(values.begin(), values.end(),
                     [&](const RegistryValue& v) { return v.name == name; });
    ASSERT_NE(found, values.end()) << name;
    EXPECT_EQ(found->type, c.readAs) << name;
    EXPECT_EQ(found->text, c.text) << name;
    EXPECT_EQ(found->number, c.number) << name;
  }
}

TEST_F(Win32PolicyTest, LongAndManyValuesAreReadWhole) {
  const std::wstring longText(40000, L'x');
  const std::wstring longName(300, L'n');
  write(HKEY_CURRENT_USER, longName, REG_SZ, utf16Bytes(longText));
  for (int i = 1; i <= 200; ++i) {
    write(HKEY_CURRENT_USER, std::to_wstring(i), REG_SZ,
          utf16Bytes(L"C:\\" + std::to_wstring(i)));
  }
  const auto read = platform_->registryValues(RegistryRoot::CurrentUser, key_);
  ASSERT_FALSE(read.failed()) << read.error().code;
  ASSERT_TRUE(read.value());
  EXPECT_EQ(read.value()->size(), 201u);
  for (const RegistryValue& value : *read.value()) {
    if (value.name == std::string(300, 'n')) {
      EXPECT_EQ(value.text, std::string(40000, 'x'));
    } else {
      EXPECT_EQ(value.text, "C:\\" + value.name);
    }
  }
}

TEST_F(Win32PolicyTest, EachRootAndKeysThatAreNotThere) {
  write(HKEY_LOCAL_MACHINE, L"LinkFolders", REG_DWORD, {0, 0, 0, 0});
  const auto machine =
      platform_->registryValues(RegistryRoot::LocalMachine, key_);
  ASSERT_FALSE(machine.failed()) << machine.error().code;
  ASSERT_TRUE(machine.value());
  ASSERT_EQ(machine.value()->size(), 1u);
  EXPECT_EQ(machine.value()->front().name, "LinkFolders");

  // The user's root has no such key, nor has either root a key beneath.
  const auto user = platform_->registryValues(RegistryRoot::CurrentUser, key_);
  ASSERT_FALSE(user.failed()) << user.error().code;
  EXPECT_FALSE(user.value());
  const auto beneath = platform_->registryValues(RegistryRoot::LocalMachine,
                                                 key_ + "\\AllowedFolders");
  ASSERT_FALSE(beneath.failed()) << beneath.error().code;
  EXPECT_FALSE(beneath.value());

  const auto refused = platform_->registryValues(
      RegistryRoot::LocalMachine, std::string("SOFTWARE\0x", 10));
  ASSERT_TRUE(refused.failed());
  EXPECT_EQ(refused.error().code, kErrorInvalidName);
}

TEST(ExpandedEnvironmentText, AsWindowsExpandsRegExpandSz) {
  SetEnvironmentVariableW(L"ORVEX_TEST_FOLDER", L"D:\\\x7A0B\x5E8F");
  SetEnvironmentVariableW(L"ORVEX_TEST_UNSET", nullptr);
  const std::unique_ptr<Platform> platform = makeSystemPlatform();
  struct Case {
    std::string text;
    std::string expanded;
  };
  const Case cases[] = {
      {"%ORVEX_TEST_FOLDER%\\Apps", "D:\\\xE7\xA8\x8B\xE5\xBA\x8F\\Apps"},
      {"%orvex_test_folder%", "D:\\\xE7\xA8\x8B\xE5\xBA\x8F"},
      {"%ORVEX_TEST_UNSET%\\Apps", "%ORVEX_TEST_UNSET%\\Apps"},
      {"C:\\100%", "C:\\100%"},
      {"C:\\Apps", "C:\\Apps"},
      {std::string(300, 'a') + "%ORVEX_TEST_FOLDER%",
       std::string(300, 'a') + "D:\\\xE7\xA8\x8B\xE5\xBA\x8F"},
      {"C:\\\xFF%ORVEX_TEST_FOLDER%", "C:\\\xFF%ORVEX_TEST_FOLDER%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform->expandedEnvironmentText(c.text), c.expanded) << c.text;
  }
}

}  // namespace
}  // namespace orvex
