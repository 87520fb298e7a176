#include "launcher/settings.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_platform.h"

namespace orvex {
namespace {

using namespace std::string_literals;

struct JsonCase {
  std::string json;
  std::string dir;
};

void expectDirs(const std::vector<JsonCase>& cases) {
  for (const JsonCase& c : cases) {
    EXPECT_EQ(configDirFromJson(c.json), c.dir) << "json: " << c.json;
  }
}

void expectEmpty(const std::vector<std::string>& texts) {
  for (const std::string& json : texts) {
    EXPECT_EQ(configDirFromJson(json), "") << "json: " << json;
  }
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ConfigDirFromJson, TakesTheDirMemberInAnyAsciiCase) {
  expectDirs({
      {R"({"dir":"D:\\Apps\\Tool"})", R"(D:\Apps\Tool)"},
      {R"({"DIR":"D:\\Apps\\Tool"})", R"(D:\Apps\Tool)"},
      {R"({"Dir":"D:\\Apps\\Tool"})", R"(D:\Apps\Tool)"},
      {R"({"dIr":"x"})", "x"},
      // Keys are decoded before they are compared.
      {R"({"d\u0069r":"x"})", "x"},
      {R"({"\u0044\u0049\u0052":"x"})", "x"},
      // Only ASCII letters fold: dotless i, dotted capital I, fullwidth d.
      {"{\"d\xC4\xB1r\":\"x\"}", ""},
      {"{\"D\xC4\xB0R\":\"x\"}", ""},
      {"{\"\xEF\xBD\x84ir\":\"x\"}", ""},
      {R"({"dir ":"x"})", ""},
      {R"({"di":"x"})", ""},
      {R"({"dirs":"x"})", ""},
  });
}

TEST(ConfigDirFromJson, AppliesEveryDirMemberInOrder) {
  expectDirs({
      {R"({"dir":"a","Dir":"b"})", "b"},
      {R"({"dir":"a","dir":null})", "a"},
      {R"({"dir":null,"DIR":"a"})", "a"},
      {R"({"dir":"a","dir":""})", ""},
      // A wrongly typed dir spoils the read even after a good one.
      {R"({"dir":"a","DIR":5})", ""},
      {R"({"dir":"a","dir":true})", ""},
      {R"({"dir":"a","dir":{}})", ""},
      {R"({"dir":"a","dir":["b"]})", ""},
      {R"({"dir":"a","dir":{"dir":"b"}})", ""},
  });
}

TEST(ConfigDirFromJson, GivesEmptyWhenNoStringDirIsThere) {
  expectDirs({
      {R"({"dir":null})", ""},
      {R"({})", ""},
      {" { } ", ""},
      {R"({"other":"x"})", ""},
      {R"({"dir":5})", ""},
      {R"({"dir":false})", ""},
      // Only members of the top-level object count.
      {R"({"nested":{"dir":"x"}})", ""},
      {R"({"list":[{"dir":"x"}]})", ""},
  });
}

TEST(ConfigDirFromJson, SkipsOtherMembersWhateverTheyHold) {
  expectDirs({
      {R"({"a":1,"dir":"x","b":[true,false,null,-0.5e+10,{"c":[{}]}]})", "x"},
      {R"({"n":[0,-0,1.25,1E5,2e-3,-12.5E+07],"dir":"x"})", "x"},
      {R"({"dir":"x","s":"\"\\\/\b\f\n\r\t\u00e9","e":[],"o":{}})", "x"},
      {"{\"\xFF\":\"\xFE\",\"dir\":\"x\"}", "x"},
      {R"({"dir":"x","dir2":5,"Dirk":[1]})", "x"},
  });
}

TEST(ConfigDirFromJson, AllowsOnlyJsonBlanksAroundTheValue) {
  expectDirs({
      {" \t\r\n{ \"dir\" \t:\r\n\"a\" , \"b\" : [ 1 , 2 ] }\n\t\r ", "a"},
      {"\f{\"dir\":\"a\"}", ""},
      {"{\"dir\":\"a\"}\v", ""},
      {"\xC2\xA0{\"dir\":\"a\"}", ""},
      {"{\"dir\":\"a\"}\x00"s, ""},
  });
}

TEST(ConfigDirFromJson, ReturnsTheStringWithoutTrimmingOrChecking) {
  expectDirs({
      {R"({"dir":"  D:\\My Apps\\ "})", R"(  D:\My Apps\ )"},
      {R"({"dir":"..\\..\\x"})", R"(..\..\x)"},
      {R"({"dir":"a\u0000b"})", "a\0b"s},
  });
}

TEST(ConfigDirFromJson, GivesEmptyForAnyTopLevelValueButAnObject) {
  expectEmpty({
      "null",
      " null ",
      R"(["dir","D:\\Apps"])",
      R"([{"dir":"D:\\Apps"}])",
      R"("D:\\Apps")",
      "5",
      "true",
      "false",
  });
}

TEST(ConfigDirFromJson, RejectsTextsThatAreNotExactlyOneValue) {
  expectEmpty({
      "",
      " \r\n\t",
      "\xEF\xBB\xBF{\"dir\":\"a\"}",
      R"({"dir":"a"} x)",
      R"({"dir":"a"}{})",
      R"({"dir":"a"} 1)",
      R"({"dir":"a"}})",
      "{\"dir\":\"a\"}\xFF",
  });
}

TEST(ConfigDirFromJson, RejectsNonJsonSyntax) {
  expectEmpty({
      // Comments and trailing commas.
      R"({"dir":"a"} // note)",
      R"(/* note */ {"dir":"a"})",
      R"({"dir":"a" /* note */})",
      R"({"dir":"a",})",
      R"({"dir":"a","x":[1,]})",
      R"({"dir":"a","x":{"y":1,}})",
      // Quotes and keys.
      R"({'dir':'a'})",
      R"({"dir":"a","x":'b'})",
      R"({dir:"a"})",
      R"({"dir":"a",1:2})",
      // Separators.
      R"({"dir" "a"})",
      R"({"dir":"a" "b":1})",
      R"({"dir":"a",,"b":1})",
      R"({,"dir":"a"})",
      R"({"dir":"a","x":[1 2]})",
      R"({"dir":"a","x":[,1]})",
      R"({"dir":"a","x":{"y"}})",
      R"({"dir"="a"})",
      // Mismatched brackets.
      R"({"dir":"a","x":[1}})",
      R"({"dir":"a","x":{]})",
      R"({"dir":"a"])",
      // Literals.
      R"({"dir":"a","x":tru})",
      R"({"dir":"a","x":True})",
      R"({"dir":"a","x":NULL})",
      R"({"dir":"a","x":nullx})",
      R"({"dir":"a","x":undefined})",
      R"({"dir":nul})",
  });
}

TEST(ConfigDirFromJson, RejectsNumbersOutsideTheJsonGrammar) {
  for (const char* number :
       {"01", "-01", "00", "+1", ".5", "-.5", "1.", "1.e5", "1e", "1e+", "1E-",
        "-", "--1", "NaN", "Infinity", "-Infinity", "0x10", "1_000", "1e5.0"}) {
    const std::string json = R"({"dir":"a","n":)" + std::string(number) + "}";
    EXPECT_EQ(configDirFromJson(json), "") << json;
  }
}

TEST(ConfigDirFromJson, RejectsCutOffTexts) {
  const std::string whole = R"({"dir":"a\u00e9","x":[1,{"y":null}]})";
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_EQ(configDirFromJson(whole.substr(0, length)), "")
        << whole.substr(0, length);
  }
  EXPECT_EQ(configDirFromJson(whole), "a\xC3\xA9");
}

TEST(ConfigDirFromJson, RejectsBadStrings) {
  expectEmpty({
      // A folder written with single backslashes: \A is no escape.
      R"({"dir":"D:\Apps"})",
      R"({"dir":"a\x41"})",
      R"({"dir":"a\'"})",
      R"({"dir":"a\U0041"})",
      R"({"dir":"a\u00G0"})",
      R"({"dir":"a\u00e"})",
      R"({"dir":"a\uD83D\u12"})",
      // Control characters must be escaped, in values and keys alike.
      "{\"dir\":\"a\tb\"}",
      "{\"dir\":\"a\nb\"}",
      "{\"dir\":\"a\x1F\"}",
      "{\"dir\":\"a\0b\"}"s,
      "{\"dir\":\"a\",\"x\":\"\r\"}",
      "{\"d\tir\":\"a\"}",
  });
  // DEL is not a control character in JSON.
  EXPECT_EQ(configDirFromJson("{\"dir\":\"a\x7F\"}"), "a\x7F");
}

TEST(ConfigDirFromJson, DecodesEscapes) {
  expectDirs({
      {R"({"dir":"\"\\\/\b\f\n\r\t"})", "\"\\/\b\f\n\r\t"},
      {R"({"dir":"\u0041\u00e9\u00E9\u4E2D"})",
       "A\xC3\xA9\xC3\xA9\xE4\xB8\xAD"},
      {R"({"dir":"\u007F\u0080\u07FF\u0800\uFFFF"})",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
  });
}

TEST(ConfigDirFromJson, JoinsSurrogatePairsAndReplacesLoneOnes) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
  expectDirs({
      {R"({"dir":"\uD83D\uDE00"})", grin},
      {R"({"dir":"\ud83d\ude00"})", grin},
      {R"({"dir":"\uDBFF\uDFFF"})", "\xF4\x8F\xBF\xBF"},
      {R"({"dir":"\uD83D"})", fffd},
      {R"({"dir":"\uD83Dx"})", fffd + "x"},
      {R"({"dir":"\uDE00"})", fffd},
      {R"({"dir":"\uDE00\uD83D"})", fffd + fffd},
      // The escape after an unpaired high surrogate is decoded on its own.
      {R"({"dir":"\uD83D\uD83D\uDE00"})", fffd + grin},
      {R"({"dir":"\uD83D\u0041"})", fffd + "A"},
      {R"({"dir":"\uD83D\n"})", fffd + "\n"},
      {R"({"dir":"\uD83D\\uDE00"})", fffd + "\\uDE00"},
  });
}

TEST(ConfigDirFromJson, ReplacesEachInvalidUtf8ByteInStrings) {
  const std::string fffd = "\xEF\xBF\xBD";
  expectDirs({
      {"{\"dir\":\"\xFF\"}", fffd},
      {"{\"dir\":\"a\xC3\"}", "a" + fffd},
      {"{\"dir\":\"\xE2\x82\"}", fffd + fffd},
      {"{\"dir\":\"\xC0\xAF\"}", fffd + fffd},
      {"{\"dir\":\"\xED\xA0\x80\"}", fffd + fffd + fffd},
      {"{\"dir\":\"\xF4\x90\x80\x80\"}", fffd + fffd + fffd + fffd},
      {"{\"dir\":\"\x80x\xE4\xB8\xAD\"}", fffd + "x\xE4\xB8\xAD"},
      // Valid text passes through byte for byte.
      {"{\"dir\":\"D:\\\\\xE5\xB7\xA5\xE5\x85\xB7\xF0\x9F\x98\x80\"}",
       "D:\\\xE5\xB7\xA5\xE5\x85\xB7\xF0\x9F\x98\x80"},
      // A replaced byte in a key keeps it from matching.
      {"{\"d\xFFr\":\"x\"}", ""},
  });
}

TEST(ConfigDirFromJson, SurvivesHostileNesting) {
  constexpr std::size_t kMillion = 1000000;
  expectEmpty({
      repeat("[", kMillion),
      repeat("{", kMillion),
      R"({"dir":"x","a":)" + repeat("[", kMillion),
      R"({"dir":"x","a":)" + repeat(R"({"a":)", kMillion),
      R"({"dir":"x","a":)" + repeat("[", kMillion) + repeat("]", kMillion),
  });
}

TEST(ConfigDirFromJson, ReadsPastDeepValidNesting) {
  constexpr std::size_t kDepth = 100000;
  const std::string arrays = repeat("[", kDepth) + repeat("]", kDepth);
  const std::string objects =
      repeat(R"({"a":[)", kDepth) + "null" + repeat("]}", kDepth);
  expectDirs({
      {R"({"deep":)" + arrays + R"(,"dir":"x"})", "x"},
      {R"({"dir":"x","deep":)" + objects + "}", "x"},
      {R"({"deep":)" + objects + R"(,"dir":"y","more":)" + arrays + "}", "y"},
      {arrays, ""},
  });
}

TEST(SettingsFilePath, JoinsWithOneSeparatorWithoutCleaning) {
  struct PathCase {
    std::string appData;
    std::optional<std::string> path;  // nothing: no file is read
  };
  const std::vector<PathCase> cases = {
      {R"(C:\Users\A\AppData\Roaming)",
       R"(C:\Users\A\AppData\Roaming\vestrolin\launcher_config.json)"},
      {R"(C:\x\)", R"(C:\x\vestrolin\launcher_config.json)"},
      {R"(C:\x\/)", R"(C:\x\vestrolin\launcher_config.json)"},
      {R"(C:\)", R"(C:\vestrolin\launcher_config.json)"},
      {R"(C:/a/../b)", R"(C:/a/../b\vestrolin\launcher_config.json)"},
      // A doubled separator would stay in a "\\?\" path.
      {R"(\\?\D:\Roaming\)",
       R"(\\?\D:\Roaming\vestrolin\launcher_config.json)"},
      {R"(\\corp\home\A\)", R"(\\corp\home\A\vestrolin\launcher_config.json)"},
      // A root alone names no folder; joined as written it would become the
      // share "\\vestrolin\launcher_config.json" on a host of that name.
      {R"(\)", std::nullopt},
      {"/", std::nullopt},
      // Rooted, but joined it is an NT path.
      {R"(\??)", std::nullopt},
      {"", std::nullopt},
      {"%USERPROFILE%", std::nullopt},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(settingsFilePath(c.appData), c.path) << c.appData;
  }
}

constexpr const char* kRoaming = R"(C:\Users\A\AppData\Roaming)";
constexpr const char* kRoamingFile =
    R"(C:\Users\A\AppData\Roaming\vestrolin\launcher_config.json)";

TEST(ReadConfigDir, ReadsTheFileUnderAppDataAndNothingElse) {
  FakePlatform platform;
  platform.environment["APPDATA"] = kRoaming;
  platform.files[kRoamingFile] = R"({"dir":"D:\\Apps\\Tool"})";

  EXPECT_EQ(readConfigDir(platform), R"(D:\Apps\Tool)");
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"env APPDATA", "read "s + kRoamingFile}));
  EXPECT_EQ(platform.out, "");
  EXPECT_EQ(platform.err, "");
}

TEST(ReadConfigDir, FoldsEveryProblemIntoTheEmptyText) {
  struct Setup {
    const char* name;
    const char* appData;  // null: unset
    const char* content;  // null: no file at the composed path
  };
  const Setup cases[] = {
      {"missing file", kRoaming, nullptr},
      {"invalid JSON", kRoaming, R"({"dir":"D:\Apps"})"},
      {"empty file", kRoaming, ""},
      {"wrong type", kRoaming, R"({"dir":5})"},
      {"unset APPDATA, no file", nullptr, nullptr},
  };
  for (const Setup& s : cases) {
    FakePlatform platform;
    if (s.appData != nullptr) platform.environment["APPDATA"] = s.appData;
    if (s.content != nullptr) platform.files[kRoamingFile] = s.content;
    EXPECT_EQ(readConfigDir(platform), "") << s.name;
    EXPECT_EQ(platform.err, "") << s.name;
  }
}

TEST(ReadConfigDir, ReadsOnlyUnderAnAbsoluteAppData) {
  // A settings file waits at every composed path: only the APPDATA forms
  // that name a folder by themselves may lead to it. The others would
  // resolve against the current folder or drive.
  struct Case {
    const char* appData;  // null: unset
    bool read;
  };
  const Case cases[] = {
      {R"(C:\Users\A\AppData\Roaming)", true},
      {"C:/Users/A", true},
      {R"(\Users\A)", true},
      {R"(\\corp\home\A)", true},
      {"//corp/home", true},
      {nullptr, false},
      {"", false},
      {"AppData", false},
      {R"(.\AppData)", false},
      {"C:", false},
      {"C:AppData", false},
      {R"(\\corp)", false},
      {R"(\??\C:\Users\A)", false},
      {R"(\)", false},
      {"/", false},
      {R"(\??)", false},
  };
  for (const Case& c : cases) {
    const std::string shown = c.appData ? c.appData : "(unset)";
    FakePlatform platform;
    if (c.appData != nullptr) platform.environment["APPDATA"] = c.appData;
    // A settings file waits where plain appending would put it, and where
    // the launcher composes it, if it does.
    const std::string appData = c.appData != nullptr ? c.appData : "";
    const std::optional<std::string> file = settingsFilePath(appData);
    platform.files[appData + R"(\vestrolin\launcher_config.json)"] =
        R"({"dir":"E:\\t"})";
    if (file) platform.files[*file] = R"({"dir":"E:\\t"})";
    EXPECT_EQ(readConfigDir(platform), c.read ? R"(E:\t)" : "") << shown;
    EXPECT_EQ(platform.calls.back(),
              c.read ? "read " + file.value_or("?") : "env APPDATA")
        << shown;
  }
}

/// A platform whose file read runs out of memory.
class ExhaustedPlatform : public FakePlatform {
 private:
  Outcome<std::string, SystemError> doReadWholeFile(std::string_view,
                                                    std::size_t) override {
    throw std::bad_alloc();
  }
};

TEST(ReadConfigDir, NeverThrows) {
  ExhaustedPlatform platform;
  platform.environment["APPDATA"] = kRoaming;
  EXPECT_EQ(readConfigDir(platform), "");
}

}  // namespace
}  // namespace orvex
