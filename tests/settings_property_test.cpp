// The settings rules against a fixed-seed table of hostile files and write
// sequences: every write reads back by the same rules, leaves every other key
// as it read before, and a second run of the same writes changes nothing.
#include "tests/support/settings_property.h"
#include "tests/support/recording_log_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <random>

namespace tavrik {
namespace {

// fsync costs milliseconds on a disk and nothing in memory; the property is
// about text, so it runs where the writes are cheap.
std::string ScratchFolder() {
  std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : testing::TempDir();
  std::string pattern = base + "tavrik-property-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

TEST(SettingsPropertyTest, WritesReadBackKeepOtherKeysAndDoNotGrow) {
  const std::string folder = ScratchFolder();
  ASSERT_FALSE(folder.empty());
  const test::RecordingLogSink quiet(LogLevel::Warning);  // the refused writes say so, by the hundred
  std::mt19937 random(20240611);                          // fixed: a failure names its case and can be rerun
  constexpr int kCases = 200;
  for (int n = 0; n < kCases; ++n) {
    const test::SettingsCase c = test::MakeSettingsCase(random);
    ASSERT_EQ(test::RunSettingsCase(folder + "/路径.ini", c), "") << "case " << n << ", " << c.label;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavrik
