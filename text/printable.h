#pragma once

namespace orvex {

/// True when `codePoint` is a letter, mark, number, punctuation or symbol
/// (Unicode general categories L, M, N, P, S) or the ASCII space.
bool isPrintable(char32_t codePoint);

/// True when `codePoint` shows nothing where it stands: a default-ignorable
/// code point (joiners, direction marks, variation selectors, tags, the
/// Hangul fillers) or the blank braille cell U+2800. Some of these are
/// printable letters or marks, yet two names that differ only in them look
/// the same.
bool drawsNothing(char32_t codePoint);

}  // namespace orvex
