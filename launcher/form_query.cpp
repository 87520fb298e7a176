#include "launcher/form_query.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/ascii.h"

namespace orvex {
namespace {

// One "key=value" piece; a piece without "=" has an empty value.
struct RawPair {
  std::string_view key;
  std::string_view value;
};

RawPair splitPiece(std::string_view piece) {
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return {piece, {}};
  return {piece.substr(0, eq), piece.substr(eq + 1)};
}

// Pieces holding ";" are refused rather than split further, so that a
// parameter cannot be smuggled in with the old ";" separator.
bool isDroppedPiece(std::string_view piece) {
  return piece.empty() || piece.find(';') != std::string_view::npos;
}

void addPiece(std::string_view piece, FormValues& values) {
  if (isDroppedPiece(piece)) return;
  const RawPair raw = splitPiece(piece);
  std::optional<std::string> key = percentDecoded(raw.key, true);
  std::optional<std::string> value = percentDecoded(raw.value, true);
  if (!key || !value) return;
  values[*std::move(key)].push_back(*std::move(value));
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text,
                                          bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (text.size() - i < 3) return std::nullopt;
      const int high = hexDigitValue(text[i + 1]);
      const int low = hexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

FormValues decodeFormQuery(std::string_view rawQuery) {
  FormValues values;
  std::size_t start = 0;
  while (start <= rawQuery.size()) {
    std::size_t end = rawQuery.find('&', start);
    if (end == std::string_view::npos) end = rawQuery.size();
    addPiece(rawQuery.substr(start, end - start), values);
    start = end + 1;
  }
  return values;
}

}  // namespace orvex
