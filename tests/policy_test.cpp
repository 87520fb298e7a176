#include "launcher/policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

const std::string kThumbprint = "0123456789abcdef0123456789abcdef01234567";

TEST(ThumbprintOf, FortyHexDigitsEitherCaseSpacesAllowed) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> thumbprint;
  };
  const Case cases[] = {
      {"small", kThumbprint, kThumbprint},
      {"capital", "0123456789ABCDEF0123456789ABCDEF01234567", kThumbprint},
      {"pairs, as the certificate dialog shows them",
       "01 23 45 67 89 ab cd ef 01 23 45 67 89 AB CD EF 01 23 45 67",
       kThumbprint},
      {"spaces around", "  " + kThumbprint + " ", kThumbprint},
      {"copied from the dialog, with its left-to-right mark",
       "\u200E01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef 01 23 45 67",
       kThumbprint},
      {"39 digits", kThumbprint.substr(1), std::nullopt},
      {"41 digits", kThumbprint + "8", std::nullopt},
      {"a SHA-256 thumbprint", kThumbprint + kThumbprint.substr(0, 24),
       std::nullopt},
      {"colons, as openssl prints it",
       "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67",
       std::nullopt},
      {"not hex", "g123456789abcdef0123456789abcdef01234567", std::nullopt},
      {"a tab", "0123456789abcdef\t0123456789abcdef01234567", std::nullopt},
      {"full-width digits", "\xEF\xBC\x90" + kThumbprint.substr(1),
       std::nullopt},
      {"empty", "", std::nullopt},
      {"a subject name", "CN=vestrolin", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(thumbprintOf(c.text), c.thumbprint) << c.name;
  }
}

TEST(FolderIsAllowed, InsideAListedFolderNameByName) {
  const std::vector<std::string> allowed = {
      "C:\\Apps", "D:\\Tools\\", "E:/Mixed/Separators",
      "C:\\Program Files\\vestrolin", "F:\\"};
  struct Case {
    const char* folder;
    bool allowed;
  };
  const Case cases[] = {
      {"C:\\Apps", true},
      {"C:\\Apps\\", true},
      {"C:\\Apps\\Tool", true},
      {"C:\\Apps\\Tool\\Deeper\\", true},
      {"c:\\apps\\tool", true},
      {"C:\\APPS", true},
      {"C:/Apps/Tool", true},
      {"C:\\\\Apps\\\\Tool", true},
      {"C:\\Apps\\.\\Tool", true},
      {"C:\\Other\\..\\Apps\\Tool", true},
      {"C:\\Apps2", false},  // shares a prefix, is a sibling
      {"C:\\Apps2\\Tool", false},
      {"C:\\App", false},
      {"C:\\Apps\\..\\Other", false},  // is C:\Other
      {"C:\\Apps\\..", false},
      {"C:\\", false},
      {"D:\\Apps", false},
      {"D:\\Tools", true},
      {"D:\\Tools\\x", true},
      {"e:\\mixed\\separators\\x", true},
      {"C:\\Program Files\\vestrolin\\Corvane", true},
      {"C:\\Program Files\\vestrolin2", false},
      {"C:\\PROGRA~1\\vestrolin",
       false},  // a short name is compared as written
      {"F:\\anything\\at\\all", true},
      {"F:\\", true},
      // The system's final path of an open file.
      {"\\\\?\\C:\\Apps\\Tool", true},
      {"\\\\?\\C:\\Apps2", false},
      // That form reaches the file system as written: names that cleaning
      // would take away or join are not the folder cleaning finds.
      {"\\\\?\\C:\\Other\\..\\Apps\\Tool", false},
      {"\\\\?\\C:\\Apps\\.\\Tool", false},
      {"\\\\?\\C:\\Apps/Tool", false},
      {"\\\\?\\UNC\\server\\share\\Apps", false},
      // Forms that are no drive-absolute folder.
      {"Apps\\Tool", false},
      {"\\Apps", false},
      {"C:Apps", false},
      {"\\\\server\\share\\Apps", false},
      {"\\\\.\\C:\\Apps", false},
      {"", false},
      {"C:\\Apps\\\xFF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folderIsAllowed(c.folder, allowed), c.allowed) << c.folder;
  }
  EXPECT_FALSE(folderIsAllowed(std::string_view("C:\\Apps\\\0x", 10), allowed))
      << "a NUL inside";
}

TEST(FolderIsAllowed, EntriesThatAreNoDriveFolderMatchNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> allowed;
  };
  const Case cases[] = {
      {"empty list", {}},
      {"unexpanded variable", {"%ProgramFiles%\\vestrolin"}},
      {"relative", {"Apps"}},
      {"rooted", {"\\Apps"}},
      {"drive-relative", {"C:"}},
      {"drive-relative with a name", {"C:Apps"}},
      {"share", {"\\\\server\\share"}},
      {"extended-length form", {"\\\\?\\C:\\Apps"}},
      {"empty entry", {""}},
      {"not UTF-8", {"C:\\Apps\xFF"}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(folderIsAllowed("C:\\Apps\\Tool", c.allowed)) << c.name;
  }
}

TEST(FolderIsAllowed, ComparesNamesAsWindowsDoes) {
  struct Case {
    const char* entry;
    const char* folder;
    bool allowed;
  };
  const Case cases[] = {
      {"C:\\\xD0\x9F\xD1\x80\xD0\xB8", "C:\\\xD0\x9F\xD0\xA0\xD0\x98\\x",
       true},  // При, ПРИ
      {"C:\\Stra\xC3\x9F"
       "e",
       "C:\\STRASSE", false},                                // Straße
      {"C:\\FILES", "C:\\f\xC4\xB1les", false},              // dotless ı
      {"C:\\\xEF\xBC\xA1pps", "C:\\\xEF\xBD\x81PPS", true},  // Ａpps ａPPS
      {"C:\\\xEF\xBC\xA1pps", "C:\\Apps", false},            // Ａpps Apps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folderIsAllowed(c.folder, {c.entry}), c.allowed) << c.folder;
  }
}

TEST(SignerIsTrusted, ByCertificateThumbprintOnly) {
  const std::string own(40, 'a');
  const std::string listed(40, 'b');
  const std::string other(40, 'c');
  struct Case {
    const char* name;
    std::string companion;
    std::string launcher;
    std::vector<std::string> list;
    bool trusted;
  };
  const Case cases[] = {
      {"the launcher's own signer", own, own, {}, true},
      {"a listed signer", listed, own, {other, listed}, true},
      {"a listed signer, unsigned launcher", listed, "", {listed}, true},
      {"another certificate (even of the same subject)",
       other,
       own,
       {listed},
       false},
      {"an unsigned companion", "", own, {listed}, false},
      {"an unsigned companion and launcher", "", "", {}, false},
      {"an unsigned launcher, an empty list", other, "", {}, false},
      {"an unsigned launcher, a listed empty text", other, "", {""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(signerIsTrusted(c.companion, c.launcher, c.list), c.trusted)
        << c.name;
  }
}

}  // namespace
}  // namespace orvex
