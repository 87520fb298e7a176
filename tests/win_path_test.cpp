#include "launcher/win_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex {
namespace {

struct PathCase {
  std::string_view input;
  std::string_view expected;
};

TEST(VolumeName, RecognisesDrivesAndSharesOnly) {
  const PathCase cases[] = {
      {"D:", "D:"},
      {"d:\\x", "d:"},
      {"z:rel", "z:"},
      {"1:\\x", ""},
      {"\xC3\xA4:\\x", ""},
      {":\\x", ""},
      {"\\\\server\\share", "\\\\server\\share"},
      {"//server/share/x", "//server/share"},
      {"\\/server/share\\x", "\\/server/share"},
      {"\\\\server", ""},
      {"\\\\server\\", ""},
      {"\\\\server\\\\share", ""},
      {"\\\\\\server\\share", ""},
      {"\\\\", ""},
      {"\\x", ""},
      {"x\\y", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(volumeName(c.input), c.expected) << c.input;
  }
}

TEST(PathForm, TellsHowWindowsWouldResolveThePath) {
  struct Case {
    std::string_view path;
    PathForm form;
  };
  const Case cases[] = {
      {R"(D:\Apps)", PathForm::DriveAbsolute},
      {"d:/", PathForm::DriveAbsolute},
      {R"(\Apps)", PathForm::Rooted},
      {"/", PathForm::Rooted},
      {R"(\?\x)", PathForm::Rooted},
      {R"(\??x)", PathForm::Rooted},
      {R"(\??)", PathForm::Rooted},
      {R"(\\server\share)", PathForm::NetworkOrDevice},
      {R"(/\?\C:\x)", PathForm::NetworkOrDevice},
      {"//", PathForm::NetworkOrDevice},
      {R"(\??\UNC\server\share)", PathForm::NetworkOrDevice},
      {R"(/??/C:/x)", PathForm::NetworkOrDevice},
      {R"(\??/x)", PathForm::NetworkOrDevice},
      {"", PathForm::Relative},
      {"D:", PathForm::Relative},
      {"D:Apps", PathForm::Relative},
      {R"(..\Apps)", PathForm::Relative},
      {R"(1:\x)", PathForm::Relative},
      {R"( \Apps)", PathForm::Relative},
      {R"(??\UNC\x)", PathForm::Relative},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathForm(c.path), c.form) << c.path;
  }
}

TEST(CleanPath, AppliesLexicalRules) {
  const PathCase cases[] = {
      // Separators: slashes turn into backslashes, runs collapse, a trailing
      // one goes unless it is the root.
      {"D:/Apps/Tool", "D:\\Apps\\Tool"},
      {"D:\\\\Apps//\\Tool\\", "D:\\Apps\\Tool"},
      {"D:\\", "D:\\"},
      {"D:/", "D:\\"},
      {"\\", "\\"},
      {"//", "\\"},
      {"a/", "a"},
      // "." and "..".
      {"D:\\Apps\\..\\Tool", "D:\\Tool"},
      {"D:\\.\\Apps\\.\\Tool\\.", "D:\\Apps\\Tool"},
      {"D:\\..\\..\\Tool", "D:\\Tool"},
      {"\\..\\x", "\\x"},
      {"a\\b\\..\\..\\..\\c", "..\\c"},
      {"..\\..\\a", "..\\..\\a"},
      {"a\\..", "."},
      {"", "."},
      {".", "."},
      {".\\.\\", "."},
      // Drive-relative paths keep their drive.
      {"D:", "D:."},
      {"D:.", "D:."},
      {"D:a\\..", "D:."},
      {"D:..\\a", "D:..\\a"},
      {"D:a\\..\\..", "D:.."},
      // Shares keep their form, only slashes change.
      {"\\\\server\\share", "\\\\server\\share"},
      {"//server/share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"//server/share/x", "\\\\server\\share\\x"},
      {"\\\\server\\share\\x\\..\\..", "\\\\server\\share\\"},
      {"\\\\server\\share\\\\x//y", "\\\\server\\share\\x\\y"},
      // Not shares: the doubled separator is just a run.
      {"\\\\server", "\\server"},
      {"\\\\\\server\\share", "\\server\\share"},
      // A relative name that would read as a drive stays relative.
      {"x\\..\\c:", ".\\c:"},
      {".\\c:y\\z", ".\\c:y\\z"},
      {"x:y\\..", "x:."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanPath(c.input), c.expected) << c.input;
  }
}

TEST(JoinPath, PutsOneSeparatorOrNoneThenCleans) {
  struct JoinCase {
    std::string_view dir;
    std::string_view name;
    std::string_view expected;
  };
  const JoinCase cases[] = {
      {"D:\\Apps\\Tool", "corvane-desk.exe",
       "D:\\Apps\\Tool\\corvane-desk.exe"},
      {"D:\\Apps\\Tool\\", "corvane-desk.exe",
       "D:\\Apps\\Tool\\corvane-desk.exe"},
      {"D:/Apps/Tool/", "corvane-desk.exe", "D:\\Apps\\Tool\\corvane-desk.exe"},
      {"D:\\Apps\\..\\Tool", "corvane-desk.exe", "D:\\Tool\\corvane-desk.exe"},
      {"D:", "corvane-desk.exe", "D:corvane-desk.exe"},
      {"D:\\", "corvane-desk.exe", "D:\\corvane-desk.exe"},
      {"\\\\server\\share", "corvane-desk.exe",
       "\\\\server\\share\\corvane-desk.exe"},
      {"//server/share/x", "corvane-desk.exe",
       "\\\\server\\share\\x\\corvane-desk.exe"},
      {"Apps\\.\\Tool", "corvane-desk.exe", "Apps\\Tool\\corvane-desk.exe"},
      {"..", "corvane-desk.exe", "..\\corvane-desk.exe"},
      {"D:\\My Apps\\\xE5\xB7\xA5\xE5\x85\xB7", "corvane-desk.exe",
       "D:\\My Apps\\\xE5\xB7\xA5\xE5\x85\xB7\\corvane-desk.exe"},
      {"", "corvane-desk.exe", "corvane-desk.exe"},
      {"", "a/./b", "a\\b"},
      {"a", "", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinPath(c.dir, c.name), c.expected) << c.dir << " + " << c.name;
  }
}

TEST(BeginsWithTwoSeparators, LooksAtTheFirstTwoBytesOnly) {
  EXPECT_TRUE(beginsWithTwoSeparators("\\\\server\\share"));
  EXPECT_TRUE(beginsWithTwoSeparators("//x"));
  EXPECT_TRUE(beginsWithTwoSeparators("\\/"));
  EXPECT_TRUE(beginsWithTwoSeparators("/\\?\\C:\\"));
  EXPECT_FALSE(beginsWithTwoSeparators("\\"));
  EXPECT_FALSE(beginsWithTwoSeparators(""));
  EXPECT_FALSE(beginsWithTwoSeparators("\\x\\\\"));
  EXPECT_FALSE(beginsWithTwoSeparators("D:\\\\x"));
}

std::string withBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Every text of up to `maxTokens` tokens drawn from `alphabet`.
std::vector<std::string> allCombinations(
    const std::vector<std::string_view>& alphabet, std::size_t maxTokens) {
  std::vector<std::string> all = {""};
  std::vector<std::string> previous = {""};
  for (std::size_t length = 1; length <= maxTokens; ++length) {
    std::vector<std::string> next;
    for (const std::string& prefix : previous) {
      for (const std::string_view token : alphabet) {
        next.push_back(prefix + std::string(token));
      }
    }
    all.insert(all.end(), next.begin(), next.end());
    previous = std::move(next);
  }
  return all;
}

void expectStableCleaning(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    const std::string once = cleanPath(input);
    ASSERT_EQ(cleanPath(once), once) << "input: " << input;
    ASSERT_EQ(once.find('/'), std::string::npos) << "input: " << input;
    ASSERT_EQ(volumeName(once), withBackslashes(volumeName(input)))
        << "input: " << input;
  }
}

TEST(CleanPath, IsStableAndKeepsTheVolumeOverEveryShortPath) {
  expectStableCleaning(
      allCombinations({"a", "C", ":", ".", "\\", "/"}, /*maxTokens=*/6));
}

TEST(CleanPath, IsStableOverEverySequenceOfPathPieces) {
  expectStableCleaning(allCombinations(
      {"\\", "/", "..", ".", "srv", "c:", "x:y", "\\\\s\\h"}, /*maxTokens=*/5));
}

TEST(SplitFolderAndName, KeepsADrivesRootWhole) {
  struct Case {
    std::string_view path;
    std::string_view folder;
    std::string_view name;
  };
  const Case cases[] = {
      {R"(D:\Apps\corvane-desk.exe)", R"(D:\Apps)", "corvane-desk.exe"},
      {R"(D:\corvane-desk.exe)", R"(D:\)", "corvane-desk.exe"},
      {R"(\\server\share\x.exe)", R"(\\server\share)", "x.exe"},
      {"x.exe", "", "x.exe"},
  };
  for (const Case& c : cases) {
    const FolderAndName parts = splitFolderAndName(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(FinalVolume, NamesTheRootToAskOrAShare) {
  struct Case {
    std::string_view finalPath;
    bool share;
    std::string_view root;
  };
  const Case cases[] = {
      {R"(\\?\D:\Apps\x.exe)", false, R"(D:\)"},
      {R"(\\?\d:\x.exe)", false, R"(d:\)"},
      {R"(D:\Apps\x.exe)", false, R"(D:\)"},
      {R"(\\?\UNC\server\share\x.exe)", true, ""},
      {R"(\\?\unc\server\share\x.exe)", true, ""},
      {R"(\\server\share\x.exe)", true, ""},
      {R"(\\?\Volume{0a-1b}\x.exe)", false, R"(\\?\Volume{0a-1b}\)"},
      // Nothing that names a drive: nothing to ask.
      {R"(\\?\GLOBALROOT)", false, ""},
      {R"(\\?\GLOBALROOT\Device\x.exe)", false, ""},
      {R"(\\?\Volume{1\x.exe)", false, ""},
      {R"(\\?\)", false, ""},
      {R"(\\?\\x)", false, ""},
      {R"(\x.exe)", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const FinalVolume volume = finalVolume(c.finalPath);
    EXPECT_EQ(volume.share, c.share) << c.finalPath;
    EXPECT_EQ(volume.root, c.root) << c.finalPath;
  }
}

}  // namespace
}  // namespace orvex
