#pragma once

#include <windows.h>

namespace orvex {

/// The DLL `name` from the system folder and nowhere else, loaded on first
/// use (a second load only counts up; it stays until the process ends), or
/// nullptr. Never the launcher's own folder or the current one, where a
/// page's download could have put a DLL of that name.
HMODULE systemLibrary(const wchar_t* name);

/// The function `name` of `module` as type `Function`; nullptr when the
/// module or the function is missing.
template <typename Function>
Function procedureOf(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace orvex
