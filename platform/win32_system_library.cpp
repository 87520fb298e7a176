// Loading a system DLL at run time, from the system folder only.
#include "platform/win32_system_library.h"

#include <string>

namespace orvex {

HMODULE systemLibrary(const wchar_t* name) {
  const HMODULE module =
      LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr) return module;
  // A Windows 7 without its loader update knows no search flags: name the
  // file in the system folder in full, and let its own imports be found
  // from there.
  wchar_t folder[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace orvex
