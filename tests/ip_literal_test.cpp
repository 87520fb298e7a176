#include "launcher/ip_literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvex {
namespace {

// The expected kind; nothing for a text that is refused.
struct LiteralCase {
  std::string text;
  std::optional<IpLiteralKind> kind;
};

// Names the kinds as the table reads them.
struct K {
  static constexpr IpLiteralKind IPv6 = IpLiteralKind::IPv6;
  static constexpr IpLiteralKind IPv4 = IpLiteralKind::IPv4;
  static constexpr std::nullopt_t Invalid = std::nullopt;
};

TEST(ClassifyIpLiteral, ClassifiesTextForms) {
  const std::vector<LiteralCase> cases = {
      {"::", K::IPv6},
      {"::1", K::IPv6},
      {"1::", K::IPv6},
      {"1:2:3:4:5:6:7:8", K::IPv6},
      {"0000:0:0:0:0:0:0:1", K::IPv6},
      {"FFFF:abcd::0", K::IPv6},
      {"1:2:3:4:5:6:7::", K::IPv6},
      {"::2:3:4:5:6:7:8", K::IPv6},
      {"::ffff:1.2.3.4", K::IPv6},
      {"::1.2.3.4", K::IPv6},
      {"1:2:3:4:5:6:1.2.3.4", K::IPv6},
      {"fe80::1%en0", K::IPv6},
      {"fe80::1%a%b", K::IPv6},
      {"1.2.3.4", K::IPv4},
      {"0.0.0.0", K::IPv4},
      {"255.255.255.255", K::IPv4},
      {"", K::Invalid},
      {"abc", K::Invalid},
      {"localhost", K::Invalid},
      {"1.2.3", K::Invalid},
      {"1.2.3.4.5", K::Invalid},
      {"1.2.3.", K::Invalid},
      {"256.1.1.1", K::Invalid},
      {"01.2.3.4", K::Invalid},
      {"1.2.3.4%eth0", K::Invalid},
      {"::1%", K::Invalid},
      {"1:2:3:4:5:6:7", K::Invalid},
      {"1:2:3:4:5:6:7:8:9", K::Invalid},
      {"1:2:3:4:5:6:7:8::", K::Invalid},
      {"::1:2:3:4:5:6:7:8", K::Invalid},
      {"1::2::3", K::Invalid},
      {":::", K::Invalid},
      {":1::", K::Invalid},
      {"1::2:", K::Invalid},
      {":1:2:3:4:5:6:7", K::Invalid},
      {"12345::", K::Invalid},
      {"g::", K::Invalid},
      {"1.2.3.4::", K::Invalid},
      {"::1.2.3.4:5", K::Invalid},
      {"1:2:3:4:5:6:7:1.2.3.4", K::Invalid},
      {"::1.2.3", K::Invalid},
      {"::01.2.3.4", K::Invalid},
      {" ::1", K::Invalid},
      {"::1 ", K::Invalid},
      {"[::1]", K::Invalid},
  };
  for (const LiteralCase& c : cases) {
    const Outcome<IpLiteralKind> result = classifyIpLiteral(c.text);
    ASSERT_EQ(result.failed(), !c.kind.has_value()) << c.text;
    if (result.failed()) {
      EXPECT_FALSE(result.error().text.empty()) << c.text;  // it says why
    } else {
      EXPECT_EQ(result.value(), *c.kind) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvex
