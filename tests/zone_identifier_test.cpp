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
      {"blanks around keys and values, other cases",
       "[zonetransfer]\r\n  zoneid = 2 \r\n   \r\n", true},
      {"a second section, also trusted",
       "[ZoneTransfer]\r\nZoneId=1\r\n[ZoneTransfer]\r\nZoneId=0\r\n", true},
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
      {"a zone in a second section",
       "[ZoneTransfer]\r\nZoneId=0\r\n"
       "[Other]\r\nX=1\r\n[ZoneTransfer]\r\nZoneId=3\r\n",
       false},
      {"utf-16", std::string("\xFF\xFE[\0Z\0]\0", 8), false},
      {"garbage", "\x01\x02\xFF\xFE garbage", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isFromTrustedZone(c.mark), c.trusted) << c.name;
  }
}

// Windows' own profile reader takes each of these first lines for something
// else than they seem to say (a CR alone ends a line, a control character a
// name, text after a header is dropped), so that the internet zone before
// the clean section below is what it reads. A mark the launcher does not
// read exactly as Windows does is never trusted.
TEST(IsFromTrustedZone, RefusesLinesWindowsCouldReadOtherwise) {
  struct Case {
    const char* name;
    std::string head;
  };
  const Case cases[] = {
      {"lines ended by CR alone", "[ZoneTransfer]\rZoneId=3\r"},
      {"a CR inside a line", "[ZoneTransfer]\r\nZone\rId=3\r\n"},
      {"text after the header", "[ZoneTransfer] x\r\nZoneId=3\r\n"},
      {"blanks inside the brackets", "[ ZoneTransfer ]\r\nZoneId=3\r\n"},
      {"blank before the header", " [ZoneTransfer]\r\nZoneId=3\r\n"},
      {"a NUL in the header",
       std::string("[ZoneTransfer\0x]\r\nZoneId=3\r\n", 28)},
      {"a vertical tab in the key", "[ZoneTransfer]\r\nZone\vId=3\r\n"},
      {"a tab before the value", "[ZoneTransfer]\r\nZoneId=\t3\r\n"},
      {"a line without '='", "[ZoneTransfer]\r\nZoneId 3\r\n"},
      {"a line with no key", "[ZoneTransfer]\r\n=3\r\n"},
      {"a bracket in the name", "[Zone[Transfer]\r\nZoneId=3\r\n"},
      {"a DEL byte", "[ZoneTransfer]\r\nZoneId=3\x7F\r\n"},
  };
  const std::string clean = "[ZoneTransfer]\r\nZoneId=0\r\n";
  for (const Case& c : cases) {
    EXPECT_FALSE(isFromTrustedZone(c.head + clean)) << c.name;
  }
  // The clean section alone is trusted: the refusals above are the heads'.
  EXPECT_TRUE(isFromTrustedZone(clean));
}

}  // namespace
}  // namespace orvex
