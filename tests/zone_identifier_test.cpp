#include "launcher/zone_identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

TEST(IsFromTrustedZone, ReadsTheZoneOfTheZoneTransferSection) {
  struct Case {
    const char* name;
    std::string mark;
    bool trusted;
  };
  const std::string kUrls =
      "ReferrerUrl=https://pages.example/download\r\n"
      "HostUrl=https://cdn.example/corvane-desk.exe\r\n";
  const Case cases[] = {
      {"this computer", "[ZoneTransfer]\r\nZoneId=0\r\n", true},
      {"intranet", "[ZoneTransfer]\r\nZoneId=1\r\n", true},
      {"trusted sites", "[ZoneTransfer]\r\nZoneId=2\r\n", true},
      {"internet", "[ZoneTransfer]\r\nZoneId=3\r\n", false},
      {"restricted", "[ZoneTransfer]\r\nZoneId=4\r\n", false},
      {"line feeds only", "[ZoneTransfer]\nZoneId=2\n", true},
      {"no final line break", "[ZoneTransfer]\nZoneId=3", false},
      {"as a browser writes it", "[ZoneTransfer]\r\nZoneId=3\r\n" + kUrls,
       false},
      {"urls before the zone", "[ZoneTransfer]\r\n" + kUrls + "ZoneId=1\r\n",
       true},
      {"blanks and other cases", "[ zonetransfer ]\r\n  zoneid = 2 \r\n", true},
      {"byte-order mark", "\xEF\xBB\xBF[ZoneTransfer]\r\nZoneId=0\r\n", true},
      // Nothing readable: the mark was written for a reason.
      {"empty", "", false},
      {"no section", "ZoneId=0\r\n", false},
      {"zone in another section", "[Other]\r\nZoneId=0\r\n", false},
      {"section left before the zone",
       "[ZoneTransfer]\r\n[Other]\r\nZoneId=0\r\n", false},
      {"section without a zone", "[ZoneTransfer]\r\n" + kUrls, false},
      {"empty zone", "[ZoneTransfer]\r\nZoneId=\r\n", false},
      {"zone not a number", "[ZoneTransfer]\r\nZoneId=Trusted\r\n", false},
      {"negative zone", "[ZoneTransfer]\r\nZoneId=-1\r\n", false},
      {"zone that wraps around 32 bits",
       "[ZoneTransfer]\r\nZoneId=4294967298\r\n", false},
      {"a second zone that is the internet",
       "[ZoneTransfer]\r\nZoneId=0\r\nZoneId=3\r\n", false},
      {"utf-16", std::string("\xFF\xFE[\0Z\0]\0", 8), false},
      {"garbage", "\x01\x02\xFF\xFE garbage", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isFromTrustedZone(c.mark), c.trusted) << c.name;
  }
}

}  // namespace
}  // namespace orvex
