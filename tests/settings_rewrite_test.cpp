// The real platform reading a settings file while the front-end rewrites it:
// every read gives the old folder, the new one or nothing, never a crash or
// a mix, and the reader never shuts the writer out. Built for both
// platforms, so it runs on Linux and under Wine.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "launcher/settings.h"
#include "platform/system.h"

namespace orvex {
namespace {

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

/// Rewrites the whole file in place, as an editor or the front-end does:
/// false when the file could not be opened or written.
bool rewrote(const std::filesystem::path& path, const std::string& text) {
  std::FILE* file = std::fopen(utf8(path).c_str(), "wb");
  if (!file) return false;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

TEST(SettingsRewrite, ReaderSeesOldNewOrNothingAndNeverLocksTheWriterOut) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "orvex-rewrite-test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "launcher_config.json";
  const std::string shortForm = R"({"dir":"C:\\Old"})";
  const std::string longForm =
      R"({"dir":"D:\\A much longer folder\\name", "pad": ")" +
      std::string(3000, 'x') + "\"}";
  ASSERT_TRUE(rewrote(file, shortForm));

  auto platform = makeSystemPlatform();
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::atomic<int> refusedWrites{0};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      if (!rewrote(file, i % 2 ? shortForm : longForm)) ++refusedWrites;
      ++writes;
    }
  });
  int seen = 0;
  // At least 3000 reads, and as many as it takes for the writer to have
  // rewritten the file a hundred times while they run. On Linux the writer
  // empties the file before each write, so a reader can meet only empty or
  // half-written files for a long stretch when the two share a processor
  // (seen once in a full test run): it goes on, up to a bound, until it has
  // read a whole one.
  for (int i = 0; i < 3000 || writes < 100 || (seen == 0 && i < 1000000); ++i) {
    const Outcome<std::string, SystemError> content =
        platform->readWholeFile(utf8(file), kMaxSettingsFileSize);
    if (content.failed()) continue;
    const std::string dir = configDirFromJson(content.value());
    EXPECT_TRUE(dir.empty() || dir == "C:\\Old" ||
                dir == "D:\\A much longer folder\\name")
        << dir;
    seen += !dir.empty();
  }
  stop = true;
  writer.join();
  EXPECT_GT(seen, 0);  // the reader was not shut out the whole time
  // A reader that locked the file while reading would refuse the writer.
  EXPECT_EQ(refusedWrites, 0) << "of " << writes << " writes";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvex
