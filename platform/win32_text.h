#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf16.h"

namespace orvex {

/// The UTF-16 text Windows takes for the UTF-8 `text`. A name that would not
/// cross intact never gets here: Platform's public operations refuse it
/// (isNulFreeUtf8) first.
inline std::wstring wide(std::string_view text) {
  const std::u16string utf16 = utf8ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

/// The UTF-8 text of `length` UTF-16 units at `text`.
inline std::string narrow(const wchar_t* text, std::size_t length) {
  return utf16ToUtf8(std::u16string(text, text + length));
}

}  // namespace orvex
