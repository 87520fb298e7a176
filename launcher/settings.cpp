#include "launcher/settings.h"

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/win_path.h"
#include "platform/platform.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace orvex {
namespace {

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// True when `key` is "dir" in any mix of ASCII capitals and small letters.
/// Only ASCII letters fold, so look-alikes such as U+0131 never match.
bool isDirKey(std::string_view key) {
  return equalsIgnoringAsciiCase(key, "dir");
}

/// A strict JSON reader over one text. Nesting is tracked on a heap stack of
/// open brackets, never by recursion, so hostile depth cannot overflow the
/// call stack and memory stays within a byte per input byte.
class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text) : text_(text) {}

  /// The directory the text names, or the empty text on any fault.
  std::string configDir() {
    skipSpace();
    // Only an object can name a directory; null and every other value give
    // the empty text whether or not the rest is well formed.
    if (!consume('{')) return {};
    std::string dir;
    if (!readTopMembers(&dir)) return {};
    skipSpace();
    return atEnd() ? dir : std::string();
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  void skipSpace() {
    while (!atEnd() && isJsonSpace(text_[pos_])) ++pos_;
  }

  bool consume(char c) {
    if (atEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  /// Reads the members of the top-level object after its "{", through "}".
  /// Applies each "dir" member to `dir`; false on a fault of any kind.
  bool readTopMembers(std::string* dir) {
    skipSpace();
    if (consume('}')) return true;
    for (;;) {
      std::string key;
      if (!readKeyAndColon(&key)) return false;
      skipSpace();
      if (!(isDirKey(key) ? readDirValue(dir) : skipValue())) return false;
      skipSpace();
      if (consume('}')) return true;
      if (!consume(',')) return false;
      skipSpace();
    }
  }

  /// A string replaces `dir`, null leaves it; any other value is a fault.
  bool readDirValue(std::string* dir) {
    if (peek() == '"') {
      std::string value;
      if (!readString(&value)) return false;
      *dir = std::move(value);
      return true;
    }
    return readLiteral("null");
  }

  /// Reads `"key"` and the ":" after it, decoding the key into `key` unless
  /// it is null. Leading blanks must already be skipped.
  bool readKeyAndColon(std::string* key) {
    if (peek() != '"' || !readString(key)) return false;
    skipSpace();
    return consume(':');
  }

  /// Skips one complete value of any kind and depth.
  bool skipValue() {
    std::string open;  // the unclosed "[" and "{" around the current point
    for (;;) {
      skipSpace();
      const char c = peek();
      if (c == '[' || c == '{') {
        ++pos_;
        skipSpace();
        if (!consume(c == '[' ? ']' : '}')) {
          // Not empty: step inside and read its first element next.
          open.push_back(c);
          if (c == '{' && !readKeyAndColon(nullptr)) return false;
          continue;
        }
      } else if (!skipScalar()) {
        return false;
      }
      if (!closeFinishedValues(&open)) return false;
      if (open.empty()) return true;
    }
  }

  /// After a value: closes every container that ends here, then stops where
  /// the next value begins (after a "," and, in an object, the next key).
  /// Returns with `open` empty when the outermost value is complete.
  bool closeFinishedValues(std::string* open) {
    while (!open->empty()) {
      skipSpace();
      const char inner = open->back();
      if (consume(inner == '[' ? ']' : '}')) {
        open->pop_back();
        continue;
      }
      if (!consume(',')) return false;
      if (inner == '[') return true;
      skipSpace();
      return readKeyAndColon(nullptr);
    }
    return true;
  }

  bool skipScalar() {
    switch (peek()) {
      case '"':
        return readString(nullptr);
      case 't':
        return readLiteral("true");
      case 'f':
        return readLiteral("false");
      case 'n':
        return readLiteral("null");
      default:
        return skipNumber();
    }
  }

  bool readLiteral(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  /// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool skipNumber() {
    consume('-');
    if (!consume('0')) {
      if (!isAsciiDigit(peek())) return false;
      skipDigits();
    }
    if (consume('.') && !skipDigits()) return false;
    if (consume('e') || consume('E')) {
      if (!consume('+')) consume('-');
      if (!skipDigits()) return false;
    }
    return true;
  }

  /// Skips a run of digits; false when there is none.
  bool skipDigits() {
    const std::size_t start = pos_;
    while (isAsciiDigit(peek())) ++pos_;
    return pos_ > start;
  }

  /// Reads the string at the current '"', appending its decoded text to
  /// `out` unless that is null. Bytes that are not valid UTF-8 become one
  /// U+FFFD each; they do not make the text invalid.
  bool readString(std::string* out) {
    ++pos_;
    while (!atEnd()) {
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!readEscape(out)) return false;
      } else {
        copyCharacter(out);
      }
    }
    return false;
  }

  void copyCharacter(std::string* out) {
    const DecodedRune rune = decodeRune(text_.substr(pos_));
    const std::size_t width = static_cast<std::size_t>(rune.width);
    if (out != nullptr) {
      if (rune.valid) {
        out->append(text_.substr(pos_, width));
      } else {
        appendUtf8(*out, kReplacementCharacter);
      }
    }
    pos_ += width;
  }

  /// Reads the escape at the current backslash.
  bool readEscape(std::string* out) {
    ++pos_;
    if (atEnd()) return false;
    const char e = text_[pos_++];
    char plain = 0;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        plain = e;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return readUnicodeEscape(out);
      default:
        return false;
    }
    if (out != nullptr) out->push_back(plain);
    return true;
  }

  /// Reads the four hex digits after "\u". A high surrogate takes a directly
  /// following "\u" low surrogate with it; any surrogate left unpaired
  /// becomes U+FFFD and whatever follows is read on its own.
  bool readUnicodeEscape(std::string* out) {
    char32_t unit = 0;
    if (!readHex4(pos_, &unit)) return false;
    pos_ += 4;
    char32_t low = 0;
    if (isHighSurrogate(unit) && text_.substr(pos_, 2) == "\\u" &&
        readHex4(pos_ + 2, &low) && isLowSurrogate(low)) {
      pos_ += 6;
      unit = combineSurrogates(unit, low);
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      unit = kReplacementCharacter;
    }
    if (out != nullptr) appendUtf8(*out, unit);
    return true;
  }

  /// Reads four hex digits at `at` without moving; false when any is missing.
  bool readHex4(std::size_t at, char32_t* unit) const {
    if (at > text_.size() || text_.size() - at < 4) return false;
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const int digit = hexDigitValue(text_[i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    *unit = value;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

/// True when APPDATA names a folder by itself: a drive path, a rooted path or
/// a share. Unset, empty or relative, the settings path would resolve against
/// the current folder or drive, where any local user may create the file.
bool isAbsoluteAppData(std::string_view appData) {
  switch (pathForm(appData)) {
    case PathForm::DriveAbsolute:
    case PathForm::Rooted:
      return true;
    case PathForm::NetworkOrDevice:
      return volumeName(appData).size() > 2;  // "\\server\share", not "\??\"
    case PathForm::Relative:
      return false;
  }
  return false;
}

std::string_view withoutTrailingSeparators(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
    path.remove_suffix(1);
  }
  return path;
}

}  // namespace

std::optional<std::string> settingsFilePath(std::string_view appData) {
  if (!isAbsoluteAppData(appData)) return std::nullopt;
  // One separator between the two, however APPDATA ends: a doubled one
  // would stay in a "\\?\" path, which Windows takes literally.
  const std::string_view folder = withoutTrailingSeparators(appData);
  // APPDATA "\" or "/" names no folder: only the root of whatever drive is
  // current.
  if (folder.empty()) return std::nullopt;
  std::string path(folder);
  path += "\\vestrolin\\launcher_config.json";
  // Checked on what reaches the system: a local APPDATA must not become a
  // network or device path by the join ("\??" gives "\??\vestrolin\...").
  if (pathForm(path) != pathForm(appData)) return std::nullopt;
  return path;
}

std::string configDirFromJson(std::string_view json) {
  try {
    return JsonScanner(json).configDir();
  } catch (...) {
    return {};
  }
}

std::string readConfigDir(Platform& platform) {
  try {
    const std::optional<std::string> path =
        settingsFilePath(platform.environmentValue("APPDATA"));
    if (!path) return {};
    const Outcome<std::string, SystemError> content =
        platform.readWholeFile(*path, kMaxSettingsFileSize);
    if (content.failed()) return {};
    return configDirFromJson(content.value());
  } catch (...) {
    return {};
  }
}

}  // namespace orvex
