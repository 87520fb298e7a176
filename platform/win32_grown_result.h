#pragma once

#include <windows.h>

#include <string>

namespace orvex {

/// What `call(buffer, size)` writes, for the Win32 calls that return the
/// length written, or the size needed (null included) when the buffer is too
/// small, or 0 on failure; empty on failure, with the call's error still in
/// GetLastError.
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

}  // namespace orvex
