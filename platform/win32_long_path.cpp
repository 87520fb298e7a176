// Paths past MAX_PATH on Windows: the extended-length form for file calls
// and the application name, the 8.3 form for a working folder.
#include "platform/win32_long_path.h"

#include <windows.h>

#include "platform/long_path.h"

namespace orvex {
namespace {

std::u16string units(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring wideUnits(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

/// What `call(buffer, size)` writes, for the Win32 calls that return the
/// length written, or the size needed (null included) when the buffer is too
/// small, or 0 on failure; empty on failure.
template <typename Call>
std::wstring grownResult(Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::wstring();
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length, L'\0');
  }
}

std::wstring fullPathName(const std::wstring& path) {
  return grownResult([&](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
  });
}

std::wstring shortPathName(const std::wstring& path) {
  return grownResult([&](wchar_t* buffer, DWORD size) {
    return GetShortPathNameW(path.c_str(), buffer, size);
  });
}

}  // namespace

std::wstring longPathForm(std::wstring_view path) {
  const std::wstring given(path);
  return wideUnits(systemPathFor(units(given), units(fullPathName(given))));
}

std::wstring applicationPathForm(std::wstring_view path) {
  const std::wstring plain = wideUnits(plainDriveForm(units(path)));
  if (!plain.empty() && plain.size() < MAX_PATH &&
      fullPathName(plain) == plain) {
    return plain;
  }
  return longPathForm(path);
}

std::wstring workingFolderForm(std::wstring_view folder) {
  const std::wstring given(folder);
  const std::wstring full = fullPathName(given);
  if (full.empty()) return given;
  if (fitsAsCurrentFolder(units(full))) return full;
  const std::wstring shortForm = shortPathName(longPathForm(given));
  return wideUnits(shortWorkingFolderFor(units(given), units(shortForm)));
}

}  // namespace orvex
