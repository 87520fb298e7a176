// The case-blind comparison of names. On the host a table of names with
// their expected answers; in the Windows build the same table is also put
// to the system's own CompareStringOrdinal, and every UTF-16 unit's capital
// to the system's table, so that the generated table and the system cannot
// drift apart unseen.
#include "text/windows_case.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "text/utf16.h"
#endif

namespace orvex {
namespace {

struct NamePair {
  const char* name;
  std::string a;
  std::string b;
  bool same;
};

const NamePair kNamePairs[] = {
    {"ASCII", "C:\\Program Files\\Vestrolin", "c:\\PROGRAM FILES\\vestrolin",
     true},
    {"ASCII, one letter off", "C:\\Apps", "C:\\Appz", false},
    {"longer", "C:\\Apps", "C:\\Apps2", false},
    {"empty", "", "", true},
    {"Latin-1", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // été ÉTÉ
    {"Latin Extended, alternating", "\xC4\x81", "\xC4\x80", true},  // ā Ā
    {"Greek", "\xCE\xB1\xCE\xB2\xCE\xB3",  // αβγ ΑΒΓ
     "\xCE\x91\xCE\x92\xCE\x93", true},
    {"Greek final sigma", "\xCF\x82", "\xCE\xA3", false},  // ς Σ
    {"Greek sigma", "\xCF\x83", "\xCE\xA3", true},         // σ Σ
    {"Cyrillic", "\xD0\xBF\xD1\x80\xD0\xB8",               // при ПРИ
     "\xD0\x9F\xD0\xA0\xD0\x98", true},
    {"full-width", "\xEF\xBD\x81\xEF\xBD\x90",  // ａｐ ＡＰ
     "\xEF\xBC\xA1\xEF\xBC\xB0", true},
    {"full-width is not ASCII", "\xEF\xBC\xA1", "A", false},         // Ａ A
    {"sharp s", "\xC3\x9F", "SS", false},                            // ß
    {"sharp s and its capital", "\xC3\x9F", "\xE1\xBA\x9E", false},  // ß ẞ
    {"dotless i", "\xC4\xB1", "I", false},                           // ı I
    {"dotted capital I", "\xC4\xB0", "i", false},                    // İ i
    {"dotted capital I and I", "\xC4\xB0", "I", false},              // İ I
    {"long s", "\xC5\xBF", "S", false},                              // ſ S
    {"micro sign", "\xC2\xB5", "\xCE\x9C", false},                   // µ Μ
    {"Kelvin sign", "\xE2\x84\xAA", "k", false},                     // K k
    {"title case", "\xC7\x85", "\xC7\x84", false},                   // ǅ Ǆ
    {"Georgian", "\xE1\x83\x90", "\xE1\xB2\x90", true},              // ა Ა
    {"longer capital in UTF-8", "\xC9\x90", "\xE2\xB1\xAF", true},   // ɐ Ɐ
    {"Deseret, beyond U+FFFF", "\xF0\x90\x90\xA8",  // 𐐨 𐐀
     "\xF0\x90\x90\x80", false},
    {"Deseret, itself", "\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8", true},
    {"Chinese", "\xE7\xA8\x8B\xE5\xBA\x8F", "\xE7\xA8\x8B\xE5\xBA\x8F", true},
};

TEST(EqualsIgnoringCaseAsWindows, NamePairs) {
  for (const NamePair& c : kNamePairs) {
    EXPECT_EQ(equalsIgnoringCaseAsWindows(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(equalsIgnoringCaseAsWindows(c.b, c.a), c.same) << c.name;
  }
}

TEST(EqualsIgnoringCaseAsWindows, BytesThatAreNotUtf8CompareAsBytes) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"a\xFF", "A\xFF", true},
      {"a\xFF", "A\xFE", false},
      {"\xFF", "\xEF\xBF\xBD", false},  // not U+FFFD, which a decoder puts
      {"\xC3", "\xC3\xA9", false},      // a cut-off sequence
      {"\xED\xA0\x80", "\xED\xA0\x80", true},  // a lone surrogate's bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalsIgnoringCaseAsWindows(c.a, c.b), c.same)
        << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
  }
}

#ifdef _WIN32

std::wstring wideOf(const std::string& text) {
  const std::u16string utf16 = utf8ToUtf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

TEST(EqualsIgnoringCaseAsWindows, NamePairsAsTheSystemComparesThem) {
  for (const NamePair& c : kNamePairs) {
    const std::wstring a = wideOf(c.a);
    const std::wstring b = wideOf(c.b);
    const int system =
        CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                             static_cast<int>(b.size()), TRUE);
    EXPECT_EQ(system == CSTR_EQUAL, c.same) << c.name;
  }
}

TEST(WindowsUpperCase, EveryUnitAsTheSystemsTable) {
  using Upcase = WCHAR(NTAPI*)(WCHAR);
  const auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  int differences = 0;
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    const char16_t ours = windowsUpperCase(static_cast<char16_t>(unit));
    const char16_t system =
        static_cast<char16_t>(upcase(static_cast<WCHAR>(unit)));
    if (ours != system && ++differences <= 20) {
      ADD_FAILURE() << std::hex << "U+" << unit << ": ours U+"
                    << static_cast<unsigned>(ours) << ", the system's U+"
                    << static_cast<unsigned>(system);
    }
  }
  EXPECT_EQ(differences, 0);
}

#endif

}  // namespace
}  // namespace orvex
