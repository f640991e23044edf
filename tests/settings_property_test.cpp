// The settings rules against a fixed-seed table of hostile files and write
// sequences: every write reads back by the same rules, leaves every other key
// as it read before, and a second run of the same writes changes nothing.
#include "tests/support/settings_property.h"
#include "settings/ini_document.h"
#include "settings/ini_file.h"
#include "tests/support/recording_log_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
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

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SettingsPropertyTest, WritesReadBackKeepOtherKeysAndDoNotGrow) {
  const std::string folder = ScratchFolder();
  ASSERT_FALSE(folder.empty());
  const std::string file = folder + "/路径.ini";
  const test::RecordingLogSink quiet(LogLevel::Warning);  // the refused writes say so, by the hundred
  std::mt19937 random(20240611);                          // fixed: a failure names its case and can be rerun
  constexpr int kCases = 200;
  for (int n = 0; n < kCases; ++n) {
    const test::SettingsCase c = test::MakeSettingsCase(random);
    SCOPED_TRACE("case " + std::to_string(n) + ": " + c.label);
    Put(file, c.file);
    std::string afterFirstRun;
    for (int run = 0; run < 2; ++run) {
      for (const test::SettingsWrite& write : c.writes) {
        const std::vector<std::string> before = test::ReadProbes(file, c.probes);
        const std::string bytesBefore = Get(file);
        const bool written = WriteSetting(file, write.section, write.key, write.value);
        EXPECT_EQ(written, test::Writable(write)) << test::Describe(write);
        if (!written) {
          EXPECT_EQ(Get(file), bytesBefore) << "a refused write changed the file";
          continue;
        }
        EXPECT_EQ(ReadSetting(file, write.section, write.key, "(missing)"), test::ExpectedRead(write.value))
            << test::Describe(write);
        const std::vector<std::string> after = test::ReadProbes(file, c.probes);
        for (std::size_t i = 0; i < c.probes.size(); ++i) {
          if (!test::SameEntry(c.probes[i], write)) {
            EXPECT_EQ(after[i], before[i]) << "probe [" << c.probes[i].section << "] " << c.probes[i].key
                                           << " after " << test::Describe(write);
          }
        }
      }
      if (run == 0) {
        afterFirstRun = Get(file);
      } else {
        EXPECT_EQ(Get(file), afterFirstRun) << "the same writes again changed the file";
      }
    }
    if (HasFailure()) {
      break;  // one case told in full is enough
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tavrik
