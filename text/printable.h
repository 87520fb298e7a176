#pragma once

namespace orvex {

/// True when `codePoint` is a letter, mark, number, punctuation or symbol
/// (Unicode general categories L, M, N, P, S) or the ASCII space.
bool isPrintable(char32_t codePoint);

}  // namespace orvex
