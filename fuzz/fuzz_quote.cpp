// The quoted and display forms show hostile bytes in user-facing messages.
// Neither may pass a raw control byte or a non-printable character through;
// the quoted form must name the input exactly, so a reader can always get the
// input back, and the display form must leave printable text as it is, but
// for the characters that draw nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "text/quote.h"

namespace {

using orvex::fuzz::require;

void checkQuoted(std::string_view input) {
  const std::string text = orvex::quoted(input);
  require(text.size() >= 2 && text.front() == '"' && text.back() == '"',
          "quoted form is enclosed in double quotes", input);
  require(orvex::fuzz::isPrintableText(text),
          "quoted form is valid UTF-8 of printable code points only", input);

  std::string why;
  const auto read = orvex::fuzz::readQuoted(text, &why);
  if (!read) {
    std::string what = "quoted form reads back: " + why;
    require(false, what.c_str(), input);
  }
  require(read->length == text.size(), "closing quote is the last byte", input);
  require(read->bytes == input, "quoted form reads back to the input", input);
  // A high byte may only be escaped when it starts no valid sequence.
  for (const std::size_t offset : read->escapedHighBytes) {
    require(!orvex::fuzz::scalarAt(input.substr(offset)),
            "\\x escape used only for a byte outside valid UTF-8", input);
  }
}

/// Printable text as the display form must show it: every character as
/// itself, but those that draw nothing as \uXXXX or \UXXXXXXXX escapes.
std::string displayOfPrintable(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const orvex::fuzz::Scalar scalar = *orvex::fuzz::scalarAt(text);
    if (orvex::fuzz::drawsNothing(scalar.value)) {
      char escape[16];
      std::snprintf(escape, sizeof escape,
                    scalar.value > 0xFFFF ? "\\U%08x" : "\\u%04x",
                    static_cast<unsigned>(scalar.value));
      out += escape;
    } else {
      out += text.substr(0, scalar.length);
    }
    text.remove_prefix(scalar.length);
  }
  return out;
}

void checkDisplayed(std::string_view input) {
  const std::string text = orvex::displayed(input);
  require(orvex::fuzz::isPrintableText(text),
          "display form is valid UTF-8 of printable code points only", input);
  if (orvex::fuzz::isPrintableText(input)) {
    require(text == displayOfPrintable(input),
            "printable text is displayed as it is, what draws nothing escaped",
            input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkQuoted(input);
  checkDisplayed(input);
  return 0;
}
