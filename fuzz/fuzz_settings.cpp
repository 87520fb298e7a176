// The settings file is written by the front-end, but anything may end up in
// it. The reader must survive any bytes, and for a well-formed file it must
// give back exactly the string that was stored under "dir".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "launcher/settings.h"

namespace {

using orvex::fuzz::require;

/// How the generated file spells the same content; one bit each.
enum Style : unsigned {
  kEscapeAscii = 1u << 0,       // printable ASCII as \u00XX, "/" as "\/"
  kEscapeNonAscii = 1u << 1,    // other code points as \u, pairs above U+FFFF
  kUpperHex = 1u << 2,          // capital hexadecimal digits in \u escapes
  kBlanks = 1u << 3,            // blanks between all tokens
  kOtherMembers = 1u << 4,      // members before and after that change nothing
  kMixedCaseKey = 1u << 5,      // the key written "DiR"
  kLeadingLoneLow = 1u << 6,    // an unpaired low surrogate first
  kTrailingLoneHigh = 1u << 7,  // an unpaired high surrogate last
};

void appendU(std::string& out, char32_t unit, unsigned style) {
  const char* digits =
      (style & kUpperHex) ? "0123456789ABCDEF" : "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += digits[(unit >> shift) & 0xF];
  }
}

/// The short JSON escape letter for a control character, or 0.
char shortEscape(char c) {
  switch (c) {
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

void appendAscii(std::string& out, char c, unsigned style) {
  if (c == '"' || c == '\\') {
    out += '\\';
    out += c;
  } else if (const char letter = shortEscape(c)) {
    out += '\\';
    out += letter;
  } else if (static_cast<unsigned char>(c) < 0x20) {
    appendU(out, static_cast<unsigned char>(c), style);
  } else if (c == '/' && (style & kEscapeAscii)) {
    out += "\\/";
  } else if (style & kEscapeAscii) {
    appendU(out, static_cast<unsigned char>(c), style);
  } else {
    out += c;
  }
}

/// A JSON string literal holding `bytes`. Bytes outside valid UTF-8 cannot
/// be escaped in JSON, so they are written raw.
std::string jsonString(std::string_view bytes, unsigned style) {
  std::string out = "\"";
  if (style & kLeadingLoneLow) appendU(out, 0xDC00, style);
  while (!bytes.empty()) {
    const auto scalar = orvex::fuzz::scalarAt(bytes);
    if (!scalar) {
      out += bytes[0];
      bytes.remove_prefix(1);
      continue;
    }
    const char32_t cp = scalar->value;
    if (cp < 0x80) {
      appendAscii(out, static_cast<char>(cp), style);
    } else if (!(style & kEscapeNonAscii)) {
      out.append(bytes.substr(0, scalar->length));
    } else if (cp <= 0xFFFF) {
      appendU(out, cp, style);
    } else {
      appendU(out, 0xD800 + ((cp - 0x10000) >> 10), style);
      appendU(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), style);
    }
    bytes.remove_prefix(scalar->length);
  }
  if (style & kTrailingLoneHigh) appendU(out, 0xD800, style);
  return out + "\"";
}

/// A settings file whose only effective "dir" member holds `bytes`.
std::string settingsFile(std::string_view bytes, unsigned style) {
  const std::string blank = (style & kBlanks) ? " \t\r\n" : "";
  const std::string key = jsonString((style & kMixedCaseKey) ? "DiR" : "dir",
                                     style & (kEscapeAscii | kUpperHex));
  std::string file = blank + "{" + blank;
  if (style & kOtherMembers) {
    file += R"("Dir":"earlier","other":[{"dir":1},null,"x\"y",-1.5e3,)"
            R"(true,false,{},[]],"dir":null,)" +
            blank;
  }
  file += key + blank + ":" + blank + jsonString(bytes, style) + blank;
  if (style & kOtherMembers) {
    file += R"(,"dirt":{"dir":[]},"":"dir")";
  }
  return file + "}" + blank;
}

/// What the reader must return for `bytes` stored in the style's file.
std::string expectedDir(std::string_view bytes, unsigned style) {
  std::string expected;
  if (style & kLeadingLoneLow) expected += "\xEF\xBF\xBD";
  expected += orvex::fuzz::withReplacements(bytes);
  if (style & kTrailingLoneHigh) expected += "\xEF\xBF\xBD";
  return expected;
}

void checkStoredDirectory(std::string_view input) {
  if (input.empty()) return;
  const unsigned style = static_cast<unsigned char>(input[0]);
  const std::string_view bytes = input.substr(1);
  const std::string file = settingsFile(bytes, style);
  require(orvex::configDirFromJson(file) == expectedDir(bytes, style),
          "a well-formed file gives back the stored directory", input);
  require(orvex::configDirFromJson(file + ",").empty(),
          "a second token after the value gives the empty text", input);
  require(orvex::configDirFromJson(file.substr(0, file.rfind('}'))).empty(),
          "a cut-off file gives the empty text", input);
  require(orvex::configDirFromJson("\xEF\xBB\xBF" + file).empty(),
          "a byte-order mark gives the empty text", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  require(orvex::fuzz::isValidUtf8(orvex::configDirFromJson(input)),
          "the directory read from any content is valid UTF-8", input);
  checkStoredDirectory(input);
  return 0;
}
