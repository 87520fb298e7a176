// A launch link comes from any web page. Whatever it holds, the scheme test,
// the parse and the directory must agree with each other, and a refused link
// must produce an error text that shows every byte plainly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "launcher/form_query.h"
#include "launcher/link.h"

namespace {

using orvex::fuzz::require;

constexpr std::string_view kPrefix = "orvex://";

bool hasControlByte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::string firstDirValue(std::string_view rawQuery) {
  const orvex::FormValues values = orvex::decodeFormQuery(rawQuery);
  const auto dir = values.find("dir");
  return dir == values.end() || dir->second.empty() ? std::string()
                                                    : dir->second.front();
}

void checkAccepted(std::string_view link, const orvex::Link& parsed) {
  const std::string_view main = link.substr(0, link.find('#'));
  require(!hasControlByte(main), "a link with a control byte is refused", link);
  require(parsed.scheme == "orvex", "scheme is orvex", link);
  const std::size_t question = main.find('?');
  const std::string_view query = question == std::string_view::npos
                                     ? std::string_view()
                                     : main.substr(question + 1);
  require(parsed.rawQuery == query,
          "raw query is everything after the first '?' before '#'", link);
  require(parsed.forceQuery == (question != std::string_view::npos &&
                                question + 1 == main.size()),
          "a lone trailing '?' is flagged", link);
  require(orvex::linkDirectory(parsed) == firstDirValue(parsed.rawQuery),
          "directory is the first dir value of the form-decoded query", link);
}

void checkRefused(std::string_view link, std::string_view error) {
  const std::size_t hash = link.find('#');
  const std::string_view main = link.substr(0, hash);
  require(error.substr(0, 7) == "parse \"", "error starts with parse \"", link);
  require(orvex::fuzz::isPrintableText(error),
          "error text is printable UTF-8 only", link);

  std::string why;
  const auto read = orvex::fuzz::readQuoted(error.substr(6), &why);
  if (!read) {
    const std::string what = "quoted link in the error reads back: " + why;
    require(false, what.c_str(), link);
  }
  const bool quotesMain = read->bytes == main;
  require(quotesMain || (hash != std::string_view::npos && read->bytes == link),
          "error quotes the link before '#', or the whole link", link);
  const std::string_view reason = error.substr(6 + read->length);
  require(reason.substr(0, 2) == ": " && reason.size() > 2,
          "a reason follows the quoted link", link);
  if (hasControlByte(main)) {
    require(quotesMain && reason.ends_with("invalid control character in URL"),
            "a control byte before '#' gives the control character reason",
            link);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool passes = orvex::hasOrvexScheme(input);
  require(passes == input.starts_with(kPrefix),
          "scheme test passes exactly the links starting with orvex://", input);
  // An input that fails the scheme test never reaches the parser in the
  // launcher; giving it the prefix lets every input exercise the parser.
  const std::string link =
      passes ? std::string(input) : std::string(kPrefix) + std::string(input);
  const orvex::LinkParse parse = orvex::parseLink(link);
  if (parse.ok) {
    require(parse.error.empty(), "a successful parse has no error", link);
    checkAccepted(link, parse.link);
  } else {
    checkRefused(link, parse.error);
  }
  return 0;
}
