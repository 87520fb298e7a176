#include "launcher/link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex {
namespace {

/// The text of a failed parse, or the empty text after a successful one.
std::string errorOf(const Outcome<Link>& parsed) {
  return parsed.failed() ? parsed.error().text : std::string();
}

TEST(HasOrvexScheme, ComparesTheFirstEightBytesExactly) {
  struct Case {
    std::string argument;
    bool passes;
  };
  const Case cases[] = {
      {"orvex://", true},
      {"orvex://open?dir=D:\\Tool", true},
      {"orvex://\x01 anything after the prefix", true},
      {"", false},
      {"orvex:/", false},
      {"orvex:/x", false},
      {"orvex:x", false},
      {"ORVEX://x", false},
      {"Orvex://x?dir=D:\\Tool", false},
      {" orvex://x", false},
      {"xorvex://x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasOrvexScheme(c.argument), c.passes) << c.argument;
  }
}

struct DirectoryCase {
  std::string link;
  std::string expectedDir;
};

// Links that parse; the directory is the first "dir" value, as decoded.
TEST(LinkDirectory, TakesTheFirstDecodedDirValue) {
  const std::vector<DirectoryCase> cases = {
      {"orvex://", ""},
      {"orvex://open?dir=D%3A%5CApps%5CTool", "D:\\Apps\\Tool"},
      {"orvex://open?dir=D:\\Apps\\Tool", "D:\\Apps\\Tool"},
      {"orvex://x?dir=C:\\Tools++", "C:\\Tools  "},
      {"orvex://x?dir=C:\\Tools%2B%2B", "C:\\Tools++"},
      {"orvex://x?dir=D:\\Apps#2\\Tool", "D:\\Apps"},
      {"orvex://x?dir=D:\\A&B", "D:\\A"},
      {"orvex://x?dir=&dir=D:\\Tool", ""},
      {"orvex://x?Dir=D:\\Tool", ""},
      {"orvex://x?d%69r=D:\\Tool", "D:\\Tool"},
      {"orvex://x?dir=D:\\Tool;old", ""},
      {"orvex://x?dir=D:\\100%", ""},
      {"orvex://x?dir=D:\\100%&dir=E:\\Tool", "E:\\Tool"},
      {"orvex://x?", ""},
      {"orvex://x?dir=a?", "a?"},
      {"orvex://x??dir=D:\\Tool", ""},
      {"orvex://x?dir=D:\\My Apps", "D:\\My Apps"},
      {"orvex://x?dir", ""},
      {"orvex://x?a=1&&dir=D:\\T&dir=E:\\U", "D:\\T"},
      {"orvex://x?dir=%5C%5Cserver%5Cshare", "\\\\server\\share"},
      {"orvex://x?dir=D:%5C%E4%B8%AD%E6%96%87", "D:\\\xe4\xb8\xad\xe6\x96\x87"},
      {"orvex://x?dir=D:\\a%00b", std::string("D:\\a\0b", 6)},
      {"orvex://x/some/path?dir=/opt/tool", "/opt/tool"},
      {"orvex://x?dir=D:\\Tool#%41", "D:\\Tool"},
      {"orvex://x?%zz&dir=D:\\Tool", "D:\\Tool"},
  };
  for (const DirectoryCase& c : cases) {
    const Outcome<Link> parsed = parseLink(c.link);
    ASSERT_FALSE(parsed.failed()) << c.link << " -> " << errorOf(parsed);
    EXPECT_EQ(linkDirectory(parsed.value()), c.expectedDir) << c.link;
  }
}

struct ErrorCase {
  std::string link;
  std::string expectedError;
};

TEST(ParseLink, RefusesMalformedLinksWithExactText) {
  const std::vector<ErrorCase> cases = {
      // A Windows path where the host belongs.
      {"orvex://C:\\Apps?dir=D:\\Tool",
       R"(parse "orvex://C:\\Apps?dir=D:\\Tool": invalid port ":\\Apps" after host)"},
      {"orvex://x:8a",
       R"(parse "orvex://x:8a": invalid port ":8a" after host)"},
      // Characters a host may not hold.
      {"orvex://my app?dir=D:\\Tool",
       R"(parse "orvex://my app?dir=D:\\Tool": invalid character " " in host name)"},
      {"orvex://D\\Apps",
       R"(parse "orvex://D\\Apps": invalid character "\\" in host name)"},
      {"orvex://a^b",
       R"(parse "orvex://a^b": invalid character "^" in host name)"},
      {"orvex://a`b",
       R"(parse "orvex://a`b": invalid character "`" in host name)"},
      {"orvex://a{b",
       R"(parse "orvex://a{b": invalid character "{" in host name)"},
      {"orvex://a|b",
       R"(parse "orvex://a|b": invalid character "|" in host name)"},
      {"orvex://a}b",
       R"(parse "orvex://a}b": invalid character "}" in host name)"},
      // Host escapes: only non-ASCII bytes or exactly "%25".
      {"orvex://a%41", R"(parse "orvex://a%41": invalid URL escape "%41")"},
      {"orvex://a%2F/p", R"(parse "orvex://a%2F/p": invalid URL escape "%2F")"},
      {"orvex://a%zz", R"(parse "orvex://a%zz": invalid URL escape "%zz")"},
      {"orvex://a%2", R"(parse "orvex://a%2": invalid URL escape "%2")"},
      {"orvex://a%", R"(parse "orvex://a%": invalid URL escape "%")"},
      // Path and fragment escapes.
      {"orvex://x/%zz?dir=D:\\Tool",
       R"(parse "orvex://x/%zz?dir=D:\\Tool": invalid URL escape "%zz")"},
      {"orvex://x/a%2", R"(parse "orvex://x/a%2": invalid URL escape "%2")"},
      {"orvex://x/%\xe4\xb8\xad",
       "parse \"orvex://x/%\xe4\xb8\xad\": "
       R"(invalid URL escape "%\xe4\xb8")"},
      // A failure in the fragment quotes the whole link.
      {"orvex://x?dir=D:\\Tool#%zz",
       R"(parse "orvex://x?dir=D:\\Tool#%zz": invalid URL escape "%zz")"},
      // Control characters anywhere before the "#".
      {"orvex://x?dir=D:\\My\tApps",
       R"(parse "orvex://x?dir=D:\\My\tApps": url: invalid control character in URL)"},
      {"orvex://x\n?dir=D:\\Tool",
       R"(parse "orvex://x\n?dir=D:\\Tool": url: invalid control character in URL)"},
      {"orvex://x/\x7f",
       R"(parse "orvex://x/\x7f": url: invalid control character in URL)"},
      {"orvex://x\t#%zz",
       R"(parse "orvex://x\t": url: invalid control character in URL)"},
      {"orvex://C:\\Apps\x01",
       R"(parse "orvex://C:\\Apps\x01": url: invalid control character in URL)"},
      // IP literals.
      {"orvex://[::1", R"(parse "orvex://[::1": missing ']' in host)"},
      {"orvex://[::1]x",
       R"(parse "orvex://[::1]x": invalid port "x" after host)"},
      {"orvex://[::1]:8x",
       R"(parse "orvex://[::1]:8x": invalid port ":8x" after host)"},
      {"orvex://[::1] ",
       R"(parse "orvex://[::1] ": invalid port " " after host)"},
      {"orvex://[1.2.3.4]", R"(parse "orvex://[1.2.3.4]": invalid IP-literal)"},
      {"orvex://[1.2.3.4]:80",
       R"(parse "orvex://[1.2.3.4]:80": invalid IP-literal)"},
      // A valid literal does not excuse the rest of the host.
      {"orvex://[fe80::1%25en0%41]",
       R"(parse "orvex://[fe80::1%25en0%41]": invalid URL escape "%41")"},
      {"orvex://a b[::1]",
       R"(parse "orvex://a b[::1]": invalid character " " in host name)"},
      // User information, checked only after the host.
      {"orvex://us er@host",
       R"(parse "orvex://us er@host": url: invalid userinfo)"},
      {"orvex://us\xc3\xa9r@host",
       "parse \"orvex://us\xc3\xa9r@host\": url: invalid userinfo"},
      {"orvex://u[1]@host",
       R"(parse "orvex://u[1]@host": url: invalid userinfo)"},
      {"orvex://u%zz@host",
       R"(parse "orvex://u%zz@host": invalid URL escape "%zz")"},
      {"orvex://u:p%2@host",
       R"(parse "orvex://u:p%2@host": invalid URL escape "%2")"},
      {"orvex://us er@my host",
       R"(parse "orvex://us er@my host": invalid character " " in host name)"},
  };
  for (const ErrorCase& c : cases) {
    const Outcome<Link> parsed = parseLink(c.link);
    EXPECT_TRUE(parsed.failed()) << c.link;
    EXPECT_EQ(errorOf(parsed), c.expectedError) << c.link;
  }
}

// The address parser's own wording follows "invalid host: ".
TEST(ParseLink, RefusesBracketsWithoutAnIPv6Address) {
  const std::vector<std::string> links = {
      "orvex://[zz]",          "orvex://[]",          "orvex://[::1%25]",
      "orvex://[fe80::1%en0]", "orvex://[1:2:3]",     "orvex://[::1]:80]",
      "orvex://[1.2.3.4%25x]", "orvex://u@[::g]:1/p",
  };
  for (const std::string& link : links) {
    const Outcome<Link> parsed = parseLink(link);
    EXPECT_TRUE(parsed.failed()) << link;
    const std::string prefix = "parse \"" + link + "\": invalid host: ";
    EXPECT_EQ(errorOf(parsed).substr(0, prefix.size()), prefix) << link;
    EXPECT_GT(errorOf(parsed).size(), prefix.size()) << link;
  }
}

TEST(ParseLink, AcceptsWhatTheHostAndFragmentRulesAllow) {
  const std::vector<std::string> links = {
      "orvex://x:",
      "orvex://x:80",
      "orvex://x:1:2",
      "orvex://a%25b",
      "orvex://%e4%b8%AD",
      "orvex://\xe4\xb8\xad\xe6\x96\x87",
      "orvex://\"!$&'()*+,-.;<=>_~",
      "orvex://]",
      "orvex://[::1]",
      "orvex://[::1]:",
      "orvex://[::1]:8080",
      "orvex://[::ffff:1.2.3.4]",
      "orvex://[fe80::1%25en0]",
      "orvex://x[::1]",
      "orvex://a@b@host",
      "orvex://x?dir=D:\\Tool#a\tb\x7f",
      "orvex://x?%zz\\ ^`{|}",
      "orvex://x/a b\\c^{}",
  };
  for (const std::string& link : links) {
    const Outcome<Link> parsed = parseLink(link);
    EXPECT_FALSE(parsed.failed()) << link << " -> " << errorOf(parsed);
  }
}

TEST(ParseLink, KeepsDecodedPartsAndRawQuery) {
  const Outcome<Link> parsed = parseLink(
      "orvex://Us%20er:p%40ss:x@host:80/a%20b/c+d?dir=D%3A+x#fr%41g%2B");
  ASSERT_FALSE(parsed.failed()) << errorOf(parsed);
  const Link& link = parsed.value();
  EXPECT_EQ(link.scheme, "orvex");
  ASSERT_TRUE(link.userinfo.has_value());
  EXPECT_EQ(link.userinfo->username, "Us er");
  EXPECT_EQ(link.userinfo->password, "p@ss:x");
  EXPECT_EQ(link.host, "host:80");
  EXPECT_EQ(link.path, "/a b/c+d");
  EXPECT_EQ(link.rawQuery, "dir=D%3A+x");
  EXPECT_EQ(link.fragment, "frAg+");
  EXPECT_FALSE(link.forceQuery);
  EXPECT_EQ(linkDirectory(link), "D: x");
}

TEST(ParseLink, MarksALoneTrailingQuestionMark) {
  const Outcome<Link> lone = parseLink("orvex://x?");
  ASSERT_FALSE(lone.failed());
  EXPECT_TRUE(lone.value().forceQuery);
  EXPECT_EQ(lone.value().rawQuery, "");

  const Outcome<Link> two = parseLink("orvex://x?a?");
  ASSERT_FALSE(two.failed());
  EXPECT_FALSE(two.value().forceQuery);
  EXPECT_EQ(two.value().rawQuery, "a?");

  const Outcome<Link> bare = parseLink("orvex://u@x");
  ASSERT_FALSE(bare.failed());
  ASSERT_TRUE(bare.value().userinfo.has_value());
  EXPECT_EQ(bare.value().userinfo->username, "u");
  EXPECT_FALSE(bare.value().userinfo->password.has_value());
  EXPECT_EQ(bare.value().host, "x");
  EXPECT_EQ(bare.value().path, "");
}

TEST(ParseLink, LowersTheSchemeAndRefusesTextWithoutOne) {
  const Outcome<Link> upper = parseLink("ORVEX://x");
  ASSERT_FALSE(upper.failed());
  EXPECT_EQ(upper.value().scheme, "orvex");
  for (const std::string link : {"", "orvex:x", "1x://y", "://y", "orvex"}) {
    const Outcome<Link> parsed = parseLink(link);
    EXPECT_TRUE(parsed.failed()) << link;
    EXPECT_EQ(errorOf(parsed).rfind("parse \"", 0), 0u) << link;
  }
}

}  // namespace
}  // namespace orvex
