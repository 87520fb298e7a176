#pragma once

#include <string_view>

namespace orvex {

/// The capital Windows compares `unit` by when it ignores case: the simple
/// upper-case mapping of Unicode where the capital's own small letter is
/// `unit`, else `unit` itself. So "ı" (U+0131), "ſ" (U+017F), "ς" (U+03C2)
/// and "ß" keep their own form, and surrogate units have no capital.
char16_t windowsUpperCase(char16_t unit);

/// True when `a` and `b` name the same thing to Windows when it compares
/// names without regard to case, as its file systems and
/// CompareStringOrdinal(..., TRUE) do: character by character, each below
/// U+10000 by its capital (windowsUpperCase), each above and each byte that
/// is not UTF-8 exactly as it is. Not the rules of any language: "İ" and
/// "i" differ, as do "ß" and "ss".
bool equalsIgnoringCaseAsWindows(std::string_view a, std::string_view b);

}  // namespace orvex
