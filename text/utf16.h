#pragma once

#include <string>
#include <string_view>

namespace orvex {

/// UTF-16 form of the UTF-8 `text`; each byte that starts no valid sequence
/// becomes U+FFFD. NUL bytes are kept as U+0000.
std::u16string utf8ToUtf16(std::string_view text);

/// UTF-8 form of the UTF-16 `text`; each unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

/// UTF-8 form of the UTF-16 `text` for a text that names things, such as the
/// command line: each unpaired surrogate becomes the three bytes that would
/// encode it. Those bytes are not valid UTF-8, so a path that holds one is
/// refused where it reaches the system instead of quietly naming another
/// file through U+FFFD, and messages show it as escapes.
std::string utf16ToUtf8KeepingLoneSurrogates(std::u16string_view text);

}  // namespace orvex
