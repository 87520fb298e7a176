// Registry reads for an administrator's policies. The registry calls are
// taken at run time, so that the .exe keeps importing only KERNEL32 and
// msvcrt: kernel32.dll, which every process has, exports them from Windows 7
// on (there advapi32's own entries lead to it); only a system without them
// has advapi32.dll loaded, from the system folder. Without a policy key a
// run costs one failed key open per root.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_platform.h"
#include "platform/win32_system_library.h"
#include "platform/win32_text.h"
#include "text/utf16.h"

namespace orvex {
namespace {

/// The registry calls the reads need; any of them null when missing.
struct RegistryCalls {
  LSTATUS(WINAPI* openKey)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  LSTATUS(WINAPI* queryInfoKey)
  (HKEY, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
   LPDWORD, LPDWORD, PFILETIME);
  LSTATUS(WINAPI* enumValue)
  (HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  LSTATUS(WINAPI* closeKey)(HKEY);

  bool complete() const {
    return openKey && queryInfoKey && enumValue && closeKey;
  }
};

RegistryCalls registryCallsIn(HMODULE module) {
  RegistryCalls calls{};
  calls.openKey = procedureOf<decltype(calls.openKey)>(module, "RegOpenKeyExW");
  calls.queryInfoKey =
      procedureOf<decltype(calls.queryInfoKey)>(module, "RegQueryInfoKeyW");
  calls.enumValue =
      procedureOf<decltype(calls.enumValue)>(module, "RegEnumValueW");
  calls.closeKey = procedureOf<decltype(calls.closeKey)>(module, "RegCloseKey");
  return calls;
}

RegistryCalls registryCalls() {
  const RegistryCalls kernel =
      registryCallsIn(GetModuleHandleW(L"kernel32.dll"));
  if (kernel.complete()) return kernel;
  return registryCallsIn(systemLibrary(L"advapi32.dll"));
}

/// Closes an open key when it goes.
class OpenKey {
 public:
  OpenKey(const RegistryCalls& calls, HKEY key) : calls_(calls), key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { calls_.closeKey(key_); }
  HKEY get() const { return key_; }

 private:
  const RegistryCalls& calls_;
  HKEY key_;
};

std::string utf8Of(const wchar_t* text, std::size_t length) {
  return utf16ToUtf8KeepingLoneSurrogates(std::u16string(text, text + length));
}

/// The value of `type` with `data`, as the launcher reads it. A text of an
/// odd number of bytes, or a number of other than four, is of no type it
/// reads.
RegistryValue valueOf(std::string name, DWORD type,
                      const std::vector<BYTE>& data, DWORD size) {
  RegistryValue value;
  value.name = std::move(name);
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && size % 2 == 0) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    value.type = type == REG_SZ ? RegistryValue::Type::Text
                                : RegistryValue::Type::ExpandableText;
    value.text = utf16ToUtf8KeepingLoneSurrogates(units);
  } else if (type == REG_DWORD && size == 4) {
    value.type = RegistryValue::Type::Number;
    value.number =
        static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                   static_cast<std::uint32_t>(data[3]) << 24);
  }
  return value;
}

/// Every value of the open `key`. The buffers start at the sizes the key
/// reports and grow when a value changed meanwhile.
Outcome<RegistryKeyValues, SystemError> valuesOf(const RegistryCalls& reg,
                                                 HKEY key) {
  DWORD count = 0;
  DWORD longestName = 0;
  DWORD largestData = 0;
  LSTATUS status = reg.queryInfoKey(key, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &count, &longestName,
                                    &largestData, nullptr, nullptr);
  if (status != ERROR_SUCCESS)
    return SystemError{static_cast<ErrorCode>(status)};
  std::vector<wchar_t> name(longestName + 1);
  std::vector<BYTE> data(largestData + 2);
  std::vector<RegistryValue> values;
  int growths = 0;
  for (DWORD index = 0;;) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    status = reg.enumValue(key, index, name.data(), &nameLength, nullptr, &type,
                           data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) return RegistryKeyValues{values};
    if (status == ERROR_MORE_DATA && ++growths <= 8) {
      // Either buffer may be short; a name has at most 16,383 characters.
      name.resize(16384);
      data.resize(std::max<std::size_t>(data.size() * 2, size + 2));
      continue;
    }
    if (status != ERROR_SUCCESS) {
      return SystemError{static_cast<ErrorCode>(status)};
    }
    values.push_back(
        valueOf(utf8Of(name.data(), nameLength), type, data, size));
    ++index;
  }
}

}  // namespace

Outcome<RegistryKeyValues, SystemError> Win32Platform::doRegistryValues(
    RegistryRoot root, std::string_view key) {
  const RegistryCalls reg = registryCalls();
  if (!reg.complete()) return SystemError{ERROR_PROC_NOT_FOUND};
  HKEY opened = nullptr;
  const LSTATUS status =
      reg.openKey(root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE
                                                     : HKEY_CURRENT_USER,
                  wide(key).c_str(), 0, KEY_QUERY_VALUE, &opened);
  if (status == ERROR_FILE_NOT_FOUND) return RegistryKeyValues{};
  if (status != ERROR_SUCCESS)
    return SystemError{static_cast<ErrorCode>(status)};
  const OpenKey open(reg, opened);
  return valuesOf(reg, open.get());
}

}  // namespace orvex
