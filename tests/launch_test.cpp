// The launch pass against the in-memory platform: which steps run, in what
// order, and exactly what the user sees.

#include <gtest/gtest.h>

#include "launcher/launcher.h"
#include "tests/fake_platform.h"

namespace orvex {
namespace {

constexpr const char* kStamp = "2026/03/07 09:05:04 ";

class LaunchTest : public ::testing::Test {
 protected:
  int run(std::vector<std::string> extra) {
    for (auto& arg : extra) fake.args.push_back(arg);
    return runLaunch(fake, fake.args);
  }
  // Sets up D:\Tool with the companion in it.
  void installCompanion(const std::string& dir, const std::string& program) {
    fake.folders.insert(dir);
    fake.files[program] = "MZ";
  }
  // Points APPDATA at a folder whose settings file holds `json`.
  void useSettingsFile(const std::string& json) {
    fake.environment["APPDATA"] = kAppData;
    fake.files[kSettingsFile] = json;
  }
  const std::string kAppData = "C:\\Users\\A\\AppData\\Roaming";
  const std::string kSettingsFile =
      kAppData + "\\vestrolin\\launcher_config.json";
  FakePlatform fake;
};

TEST_F(LaunchTest, NoArgumentIsReportedWithoutTouchingTheSystem) {
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(fake.err,
            std::string(kStamp) + "缺少参数，请通过 orvex:// 协议调用\n");
  EXPECT_EQ(fake.out, "");
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(LaunchTest, LinkFailuresEndWithTheirMessage) {
  struct Case {
    std::string link;
    std::string message;
  };
  const Case cases[] = {
      {"", "不识别的协议: "},
      {"Orvex://x?dir=D:\\Tool", "不识别的协议: Orvex://x?dir=D:\\Tool"},
      {" orvex://x", "不识别的协议:  orvex://x"},
      {"orvex://my app?dir=D:\\Tool",
       "解析 URL 失败: parse \"orvex://my app?dir=D:\\\\Tool\": invalid "
       "character \" \" in host name"},
      {"orvex://x?dir=D:\\Tool#%zz",
       "解析 URL 失败: parse \"orvex://x?dir=D:\\\\Tool#%zz\": invalid URL "
       "escape \"%zz\""},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    fresh.args.push_back(c.link);
    EXPECT_EQ(runLaunch(fresh, fresh.args), 1) << c.link;
    EXPECT_EQ(fresh.err, kStamp + c.message + "\n");
    EXPECT_EQ(fresh.out, "");
    EXPECT_TRUE(fresh.calls.empty()) << c.link;
  }
}

TEST_F(LaunchTest, StartsFromLinkInOrderAndWritesOneLine) {
  installCompanion("D:\\Apps\\Tool", "D:\\Apps\\Tool\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://open?dir=D%3A%5CApps%5CTool", "ignored", "too"}), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{
                            "status D:\\Apps\\Tool\\corvane-desk.exe",
                            "status D:\\Apps\\Tool",
                            "start D:\\Apps\\Tool\\corvane-desk.exe"}));
  EXPECT_EQ(fake.out, "已启动: D:\\Apps\\Tool\\corvane-desk.exe (PID: 4242)\n");
  EXPECT_EQ(fake.err, "");
  EXPECT_EQ(fake.starts[0].commandLine, "D:\\Apps\\Tool\\corvane-desk.exe");
  EXPECT_EQ(fake.starts[0].workingDirectory, "D:\\Apps\\Tool");
}

TEST_F(LaunchTest, ProgramPathIsCleanedButWorkingFolderKeptAsGiven) {
  installCompanion("D:/My Apps/../Tool/", "D:\\Tool\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://x?dir=D:/My Apps/../Tool/"}), 0) << fake.err;
  ASSERT_EQ(fake.starts.size(), 1u);
  EXPECT_EQ(fake.starts[0].applicationPath, "D:\\Tool\\corvane-desk.exe");
  EXPECT_EQ(fake.starts[0].workingDirectory, "D:/My Apps/../Tool/");
  EXPECT_EQ(fake.out, "已启动: D:\\Tool\\corvane-desk.exe (PID: 4242)\n");
}

TEST_F(LaunchTest, CommandLineIsQuotedWhenThePathHoldsBlanks) {
  installCompanion("C:\\My Apps", "C:\\My Apps\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://x?dir=C:\\My Apps"}), 0);
  EXPECT_EQ(fake.starts[0].commandLine, "\"C:\\My Apps\\corvane-desk.exe\"");
}

TEST_F(LaunchTest, LinkFolderNeverReadsSettingsEvenWhenProgramIsMissing) {
  useSettingsFile(R"({"dir":"D:\\Tool"})");
  installCompanion("D:\\Tool", "D:\\Tool\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://x?dir=E:\\Gone"}), 1);
  EXPECT_EQ(fake.err,
            std::string(kStamp) + "程序不存在: E:\\Gone\\corvane-desk.exe\n");
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"status E:\\Gone\\corvane-desk.exe"}));
}

TEST_F(LaunchTest, EmptyLinkFolderFallsBackToSettingsFile) {
  useSettingsFile(R"({"dir":"D:\\Tool"})");
  installCompanion("D:\\Tool", "D:\\Tool\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://x?dir=&dir=E:\\Other"}), 0) << fake.err;
  EXPECT_EQ(fake.calls[0], "env APPDATA");
  EXPECT_EQ(fake.calls[1], "read " + kSettingsFile);
  EXPECT_EQ(fake.out, "已启动: D:\\Tool\\corvane-desk.exe (PID: 4242)\n");
}

TEST_F(LaunchTest, NoFolderFromEitherSourceIsNoProgramDir) {
  EXPECT_EQ(run({"orvex://"}), 1);
  EXPECT_EQ(fake.err,
            std::string(kStamp) + "未找到程序所在路径，请先在前端页面配置\n");
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{
                "env APPDATA", "read \\vestrolin\\launcher_config.json"}));
}

TEST_F(LaunchTest, OnlyMissingFileErrorsMeanTheProgramIsMissing) {
  struct Case {
    ErrorCode status;
    bool missing;
  };
  const Case cases[] = {{2, true},  {3, true},    {53, true},
                        {5, false}, {123, false}, {206, false}};
  for (const Case& c : cases) {
    FakePlatform fresh;
    fresh.args = {"l", "orvex://x?dir=D:\\Tool"};
    fresh.folders.insert("D:\\Tool");
    fresh.statusErrors["D:\\Tool\\corvane-desk.exe"] = c.status;
    EXPECT_EQ(runLaunch(fresh, fresh.args), c.missing ? 1 : 0) << c.status;
    EXPECT_EQ(fresh.starts.size(), c.missing ? 0u : 1u) << c.status;
  }
}

TEST_F(LaunchTest, FolderStatusFailureIsAChdirStartFailure) {
  fake.files["D:\\Tool\\corvane-desk.exe"] = "MZ";
  fake.statusErrors["D:\\Tool\\"] = 5;
  EXPECT_EQ(run({"orvex://x?dir=D:\\Tool\\"}), 1);
  EXPECT_EQ(fake.err, std::string(kStamp) +
                          "启动失败: chdir D:\\Tool\\: system error 5\n");
  EXPECT_TRUE(fake.starts.empty());
}

TEST_F(LaunchTest, CreationFailureIsAForkExecStartFailure) {
  installCompanion("D:\\Tool", "D:\\Tool\\corvane-desk.exe");
  fake.startResult = {193, 0};
  EXPECT_EQ(run({"orvex://x?dir=D:\\Tool"}), 1);
  EXPECT_EQ(fake.err, std::string(kStamp) +
                          "启动失败: fork/exec D:\\Tool\\corvane-desk.exe: "
                          "system error 193\n");
  EXPECT_EQ(fake.out, "");
}

TEST_F(LaunchTest, NulInFolderFailsTheStartInsteadOfShorteningThePath) {
  installCompanion("D:\\Tool", "D:\\Tool\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://x?dir=D:\\Tool%00\\x"}), 1);
  const std::string dir("D:\\Tool\0\\x", 10);
  EXPECT_EQ(fake.err,
            kStamp + ("启动失败: chdir " + dir + ": system error 123\n"));
  EXPECT_TRUE(fake.starts.empty());
}

TEST_F(LaunchTest, NetworkFolderFromLinkIsRefusedBeforeAnySystemCall) {
  const std::pair<std::string, std::string> cases[] = {
      {"%5C%5Cattacker.example%5Cshare", "\\\\attacker.example\\share"},
      {"//server/share", "//server/share"},
      {"\\/server\\share", "\\/server\\share"},
      {"/%5Cserver", "/\\server"},
      {"%5C%5C%3F%5CUNC%5Cserver%5Cs", "\\\\?\\UNC\\server\\s"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
  };
  for (const auto& [raw, dir] : cases) {
    FakePlatform fresh;
    fresh.args = {"l", "orvex://x?dir=" + raw};
    EXPECT_EQ(runLaunch(fresh, fresh.args), 1) << raw;
    EXPECT_EQ(fresh.err, kStamp + ("拒绝从网络路径启动: " + dir + "\n"));
    EXPECT_TRUE(fresh.calls.empty()) << raw;
  }
}

TEST_F(LaunchTest, NetworkFolderFromSettingsFileIsAllowed) {
  fake.files["\\vestrolin\\launcher_config.json"] =
      R"({"dir":"\\\\corp\\apps"})";
  installCompanion("\\\\corp\\apps", "\\\\corp\\apps\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://x"}), 0) << fake.err;
  EXPECT_EQ(fake.out, "已启动: \\\\corp\\apps\\corvane-desk.exe (PID: 4242)\n");
}

TEST_F(LaunchTest, SingleSeparatorFoldersAreNotNetworkPaths) {
  installCompanion("\\Tool", "\\Tool\\corvane-desk.exe");
  EXPECT_EQ(run({"orvex://x?dir=\\Tool"}), 0) << fake.err;
}

}  // namespace
}  // namespace orvex
