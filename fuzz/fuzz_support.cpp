#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::fuzz {
namespace {

/// The Unicode database file `name` on this machine (Debian's unicode-data),
/// or the end of the run when it cannot be read.
std::ifstream unicodeDataFile(const char* name) {
  const std::string path = std::string("/usr/share/unicode/") + name;
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot read %s (Debian's unicode-data)\n",
                 path.c_str());
    std::abort();
  }
  return file;
}

constexpr char32_t kCodePoints = 0x110000;

/// For each code point, whether its general category in UnicodeData.txt is
/// a letter, mark, number, punctuation or symbol. A "<Name, First>" line and
/// the "<Name, Last>" line after it stand for every code point between them.
std::vector<bool> printableCategories() {
  std::ifstream file = unicodeDataFile("UnicodeData.txt");
  std::vector<bool> printable(kCodePoints, false);
  char32_t rangeFirst = 0;
  std::string line;
  while (std::getline(file, line)) {
    // "4E00;<CJK Ideograph, First>;Lo;...": code point, name, category.
    const std::size_t nameStart = line.find(';') + 1;
    const std::size_t nameEnd = line.find(';', nameStart);
    if (nameStart == 0 || nameEnd == std::string::npos ||
        nameEnd + 1 >= line.size()) {
      continue;
    }
    const auto codePoint = static_cast<char32_t>(std::stoul(line, nullptr, 16));
    const std::string name = line.substr(nameStart, nameEnd - nameStart);
    if (name.ends_with(", First>")) {
      rangeFirst = codePoint;
      continue;
    }
    const char32_t first = name.ends_with(", Last>") ? rangeFirst : codePoint;
    const char category = line[nameEnd + 1];
    if (std::string_view("LMNPS").find(category) == std::string_view::npos) {
      continue;
    }
    for (char32_t c = first; c <= codePoint && c < kCodePoints; ++c) {
      printable[c] = true;
    }
  }
  if (!printable[U'A'] || !printable[0x4E00] || printable[0x0378]) {
    std::fprintf(stderr, "UnicodeData.txt reads wrongly\n");
    std::abort();
  }
  return printable;
}

/// True when `codePoint` is printable text: the ASCII space, or a code point
/// of a printable general category in the database.
bool isPrintableCodePoint(char32_t codePoint) {
  static const std::vector<bool> printable = printableCategories();
  return codePoint == U' ' || (codePoint < kCodePoints && printable[codePoint]);
}

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The sequence length a lead byte announces and the value bits it carries.
bool leadByte(unsigned char byte, std::size_t* length, char32_t* bits) {
  if (byte < 0x80) return *length = 1, *bits = byte, true;
  if ((byte & 0xE0) == 0xC0) return *length = 2, *bits = byte & 0x1F, true;
  if ((byte & 0xF0) == 0xE0) return *length = 3, *bits = byte & 0x0F, true;
  if ((byte & 0xF8) == 0xF0) return *length = 4, *bits = byte & 0x07, true;
  return false;
}

/// The smallest code point that needs a sequence of `length` bytes.
char32_t smallestFor(std::size_t length) {
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return kSmallest[length];
}

void appendEncoded(std::string& out, char32_t cp) {
  auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

/// Reads `digits` small-letter hexadecimal digits at `text[pos]`.
std::optional<char32_t> hexAt(std::string_view text, std::size_t pos,
                              std::size_t digits) {
  if (text.size() < pos + digits) return std::nullopt;
  char32_t value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

/// The control character a one-letter escape names, or 0.
char namedControl(char letter) {
  switch (letter) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return 0;
  }
}

bool hasNamedEscape(char32_t cp) {
  return cp == '\a' || cp == '\b' || cp == '\f' || cp == '\n' || cp == '\r' ||
         cp == '\t' || cp == '\v';
}

/// Reads one escape after the backslash at `text[*pos]`, appending what it
/// names; false (with `why`) when it is unknown or not the one required.
bool readEscape(std::string_view text, std::size_t* pos, QuotedRead* read,
                std::string* why) {
  if (*pos + 1 >= text.size()) return *why = "cut-off escape", false;
  const char letter = text[*pos + 1];
  *pos += 2;
  if (letter == '"' || letter == '\\') {
    read->bytes.push_back(letter);
    return true;
  }
  if (const char control = namedControl(letter)) {
    read->bytes.push_back(control);
    return true;
  }
  const std::size_t digits = letter == 'x' ? 2 : letter == 'u' ? 4 : 8;
  if (letter != 'x' && letter != 'u' && letter != 'U') {
    return *why = std::string("unknown escape \\") + letter, false;
  }
  const std::optional<char32_t> value = hexAt(text, *pos, digits);
  if (!value) return *why = "bad hexadecimal digits in escape", false;
  *pos += digits;
  const char32_t v = *value;
  if (letter == 'x') {
    const bool control = (v < 0x20 && !hasNamedEscape(v)) || v == 0x7F;
    if (!control && v < 0x80) return *why = "\\x for a plain byte", false;
    if (v >= 0x80) read->escapedHighBytes.push_back(read->bytes.size());
    read->bytes.push_back(static_cast<char>(v));
    return true;
  }
  const bool fits = letter == 'u' ? v >= 0x80 && v <= 0xFFFF && !isSurrogate(v)
                                  : v > 0xFFFF && v <= 0x10FFFF;
  if (!fits) return *why = "code point out of the escape's range", false;
  if (isPrintableCodePoint(v)) {
    return *why = "escape for a printable code point", false;
  }
  appendEncoded(read->bytes, v);
  return true;
}

using CodePointRanges = std::vector<std::pair<char32_t, char32_t>>;

/// The Default_Ignorable_Code_Point ranges of the database, read line by
/// line ("00AD  ; Default_Ignorable_Code_Point # ...", "FE00..FE0F ; ...").
CodePointRanges defaultIgnorableRanges() {
  std::ifstream file = unicodeDataFile("DerivedCoreProperties.txt");
  CodePointRanges ranges;
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string::npos ||
        line.find("; Default_Ignorable_Code_Point") != semicolon) {
      continue;
    }
    const std::string span = line.substr(0, semicolon);
    const std::size_t dots = span.find("..");
    const auto first = static_cast<char32_t>(std::stoul(span, nullptr, 16));
    const auto last = dots == std::string::npos
                          ? first
                          : static_cast<char32_t>(
                                std::stoul(span.substr(dots + 2), nullptr, 16));
    ranges.emplace_back(first, last);
  }
  if (ranges.empty()) {
    std::fprintf(stderr,
                 "no default-ignorable code points in "
                 "DerivedCoreProperties.txt\n");
    std::abort();
  }
  return ranges;
}

}  // namespace

bool drawsNothing(char32_t codePoint) {
  static const CodePointRanges ranges = defaultIgnorableRanges();
  if (codePoint == 0x2800) return true;
  for (const auto& [first, last] : ranges) {
    if (codePoint >= first && codePoint <= last) return true;
  }
  return false;
}

void require(bool holds, const char* what, std::string_view input) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\ninput (%zu bytes):", what,
               input.size());
  for (const char c : input) {
    std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

std::optional<Scalar> scalarAt(std::string_view bytes) {
  std::size_t length = 0;
  char32_t value = 0;
  if (bytes.empty() ||
      !leadByte(static_cast<unsigned char>(bytes[0]), &length, &value) ||
      bytes.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!isContinuationByte(byte)) return std::nullopt;
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < smallestFor(length) || isSurrogate(value) || value > 0x10FFFF) {
    return std::nullopt;
  }
  return Scalar{value, length};
}

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::optional<Scalar> scalar = scalarAt(text);
    if (!scalar) return false;
    text.remove_prefix(scalar->length);
  }
  return true;
}

std::string withReplacements(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const std::optional<Scalar> scalar = scalarAt(bytes);
    const std::size_t length = scalar ? scalar->length : 1;
    if (scalar) {
      out.append(bytes.substr(0, length));
    } else {
      appendEncoded(out, 0xFFFD);
    }
    bytes.remove_prefix(length);
  }
  return out;
}

bool isPrintableText(std::string_view text) {
  while (!text.empty()) {
    const std::optional<Scalar> scalar = scalarAt(text);
    if (!scalar || !isPrintableCodePoint(scalar->value)) {
      return false;
    }
    text.remove_prefix(scalar->length);
  }
  return true;
}

std::optional<QuotedRead> readQuoted(std::string_view text, std::string* why) {
  if (text.empty() || text[0] != '"') {
    return *why = "no opening quote", std::nullopt;
  }
  QuotedRead read;
  std::size_t pos = 1;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte == '"') {
      read.length = pos + 1;
      return read;
    }
    if (byte == '\\') {
      if (!readEscape(text, &pos, &read, why)) return std::nullopt;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      return *why = "raw control byte", std::nullopt;
    }
    const std::optional<Scalar> scalar = scalarAt(text.substr(pos));
    if (!scalar) return *why = "raw invalid UTF-8", std::nullopt;
    if (!isPrintableCodePoint(scalar->value)) {
      return *why = "raw non-printable code point", std::nullopt;
    }
    read.bytes.append(text.substr(pos, scalar->length));
    pos += scalar->length;
  }
  return *why = "no closing quote", std::nullopt;
}

}  // namespace orvex::fuzz
