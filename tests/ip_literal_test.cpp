#include "launcher/ip_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

struct LiteralCase {
  std::string text;
  IpLiteralKind kind;
};

TEST(CheckIpLiteral, ClassifiesTextForms) {
  using K = IpLiteralKind;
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
    const IpLiteralCheck check = checkIpLiteral(c.text);
    EXPECT_EQ(check.kind, c.kind) << c.text;
    // Only a refused text carries a reason, and it always says why.
    EXPECT_EQ(check.reason.empty(), c.kind != K::Invalid) << c.text;
  }
}

}  // namespace
}  // namespace orvex
