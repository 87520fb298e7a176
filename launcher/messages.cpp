#include "launcher/messages.h"

#include <cstdio>

#include "text/quote.h"
#include "text/utf8.h"

namespace orvex {

std::string formatMessage(std::string_view format,
                          std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size() + 64);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char verb = format[i + 1];
    if (verb == '%') {
      out += '%';
      ++i;
    } else if (verb == 's' && next != args.end()) {
      out += displayed(*next++);
      ++i;
    } else if ((verb == 'd' || verb == 'v') && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string fatalReportLine(const LocalTime& time, std::string_view text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ",
                time.year, time.month, time.day, time.hour, time.minute,
                time.second);
  std::string line(stamp);
  line += text;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

std::string dialogText(std::string_view text) {
  constexpr std::string_view kEllipsis = "\u2026";
  std::size_t characters = 0;
  std::size_t keep = 0;  // bytes of the first kDialogMaxCharacters - 1
  for (std::size_t at = 0; at < text.size(); ++characters) {
    if (characters == kDialogMaxCharacters - 1) keep = at;
    if (characters == kDialogMaxCharacters) {
      return std::string(text.substr(0, keep)) + std::string(kEllipsis);
    }
    at += static_cast<std::size_t>(decodeRune(text.substr(at)).width);
  }
  return std::string(text);
}

}  // namespace orvex
