#pragma once

// Calls the launcher takes from ntdll.dll, which every process has mapped
// already: asking for them costs no library load, and the .exe keeps
// importing nothing but KERNEL32 and msvcrt.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32_system_library.h"

namespace orvex {

using NtStatus = LONG;

/// The ntdll.dll function `name` as `Function`, or nullptr when this system
/// lacks it.
template <typename Function>
Function ntdllFunction(const char* name) {
  return procedureOf<Function>(GetModuleHandleW(L"ntdll.dll"), name);
}

/// The Windows error code for the failed status `status`.
inline SystemError errorOfStatus(NtStatus status) {
  using Convert = ULONG(NTAPI*)(NtStatus);
  const auto convert = ntdllFunction<Convert>("RtlNtStatusToDosError");
  if (convert == nullptr) return SystemError{ERROR_INVALID_FUNCTION};
  return SystemError{convert(status)};
}

}  // namespace orvex
