// The starter board: the sounds that ship on page 1 play through the board's
// own decoder, and installing again over a board in use keeps what is there.
#include "audio/platform/sndfile/sound_file_decoder.h"
#include "settings/data_files.h"
#include "settings/ini_file.h"
#include "tests/support/sound_fixtures.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

constexpr int kStarterSlots = 20;
constexpr int kRate = 44100;

std::string Content(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Starter(const std::string& relative) {
  return std::string(TAVRIK_STARTER_DIR) + "/" + relative;
}

TEST(StarterBoardTest, EverySlotOfPageOnePlaysItsOwnShortSound) {
  std::set<std::string> bound;
  for (int slot = 1; slot <= kStarterSlots; ++slot) {
    SCOPED_TRACE(slot);
    const std::string title = ReadSetting(Starter("data/标题.ini"), "配置", SlotKey(slot));
    const std::string path = ReadSetting(Starter("data/路径.ini"), "配置", SlotKey(slot));
    ASSERT_FALSE(title.empty());
    // A bare name, moved into the install's mp3/ at start; title and file
    // name agree, as slot assignment keeps them.
    EXPECT_EQ(path, title + ".mp3");
    bound.insert(path);

    auto decoder = SoundFileDecoder::Open(Starter("mp3/" + path), kRate);
    ASSERT_NE(decoder, nullptr);
    std::vector<float> samples;
    std::vector<float> block(2 * 4096);
    while (const std::size_t got = decoder->Read(block.data(), 4096)) {
      samples.insert(samples.end(), block.begin(), block.begin() + static_cast<long>(2 * got));
    }
    const double seconds = static_cast<double>(samples.size() / 2) / kRate;
    EXPECT_GE(seconds, 0.3);
    EXPECT_LE(seconds, 6.0);
    const float peak = test::Peak(samples, 0, samples.size());
    EXPECT_LT(peak, std::pow(10.0f, -1.0f / 20.0f)) << "peak at or above -1 dBFS";
    EXPECT_GT(peak, 0.1f) << "next to silent";
    // It sounds at once: the coder's delay is trimmed, so the first 20 ms
    // already carry the sound.
    EXPECT_GE(test::FirstSound(samples, 0, 0.001f), 0);
    EXPECT_LT(test::FirstSound(samples, 0, 0.001f), 2 * kRate / 50);
  }
  EXPECT_EQ(ReadSetting(Starter("data/路径.ini"), "配置", SlotKey(kStarterSlots + 1)), "");
  std::set<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(FsPath(Starter("mp3")))) {
    shipped.insert(entry.path().filename().string());
  }
  EXPECT_EQ(shipped, bound) << "every shipped sound is on a slot";
  EXPECT_EQ(ReadSetting(Starter("data/pf.ini"), "配置", "1"), "底图");
}

// Installs the build into a fresh prefix through `cmake --install`.
class StarterInstallTest : public ::testing::Test {
protected:
  void SetUp() override { m_prefix = test::MakeTempFolder("install"); }

  void Install() {
    const std::string command = std::string("'") + TAVRIK_CMAKE_COMMAND + "' --install '" + TAVRIK_BUILD_DIR +
                                "' --prefix '" + m_prefix + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string File(const std::string& relative) const { return m_prefix + "/" + relative; }

  std::string m_prefix;
};

TEST_F(StarterInstallTest, InstallingAgainKeepsEveryFileTheUserHas) {
  Install();
  for (const char* shipped :
       {"data/路径.ini", "data/标题.ini", "data/pf.ini", "mp3/叮.mp3", "mp3/钟声.mp3"}) {
    EXPECT_EQ(Content(File(shipped)), Content(Starter(shipped))) << shipped;
  }
  // The user renames slot 1, points slot 2 at a sound of their own, puts
  // other bytes under a shipped sound's name, picks another skin and throws
  // a starter sound away.
  ASSERT_TRUE(WriteSetting(File("data/标题.ini"), "配置", "1", "开场"));
  ASSERT_TRUE(WriteSetting(File("data/路径.ini"), "配置", "2", File("mp3/我的.mp3")));
  std::ofstream(FsPath(File("mp3/叮.mp3")), std::ios::binary | std::ios::trunc) << "my own ding";
  ASSERT_TRUE(WriteSetting(File("data/pf.ini"), "配置", "1", "蓝色风格"));
  fs::remove(FsPath(File("mp3/钟声.mp3")));
  const std::string titles = Content(File("data/标题.ini"));
  const std::string paths = Content(File("data/路径.ini"));
  const std::string skin = Content(File("data/pf.ini"));

  Install();
  EXPECT_EQ(Content(File("data/标题.ini")), titles);
  EXPECT_EQ(Content(File("data/路径.ini")), paths);
  EXPECT_EQ(Content(File("data/pf.ini")), skin);
  EXPECT_EQ(Content(File("mp3/叮.mp3")), "my own ding");
  EXPECT_EQ(ReadSetting(File("data/标题.ini"), "配置", "1"), "开场");
  // Only a file that is missing is laid down again.
  EXPECT_EQ(Content(File("mp3/钟声.mp3")), Content(Starter("mp3/钟声.mp3")));
}

// The clean-up script is the program's, not the user's data: an install
// replaces a copy that is exactly an earlier shipped version, and keeps one
// the user changed, or a link they put there.
TEST_F(StarterInstallTest, TheCleanupScriptIsUpgradedUnlessTheUserChangedIt) {
  const std::string script = "data/qllj.sh";
  const std::string current = Content(Starter(script));
  std::vector<std::pair<std::string, std::string>> earlier;  // commit, content
  for (const char* commit : {"3d5bf22", "b9e052e"}) {
    const std::string copy = m_prefix + "/" + commit + ".sh";
    const std::string command = std::string("git -C '") + TAVRIK_STARTER_DIR + "' show " + commit +
                                ":assets/starter/data/qllj.sh > '" + copy + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      GTEST_SKIP() << "no git history here to take the earlier versions from";
    }
    earlier.emplace_back(commit, Content(copy));
  }
  Install();
  ASSERT_EQ(Content(File(script)), current);
  for (const auto& [commit, content] : earlier) {
    std::ofstream(FsPath(File(script)), std::ios::binary | std::ios::trunc) << content;
    Install();
    EXPECT_EQ(Content(File(script)), current) << "the version of " << commit << " stayed";
  }
  std::ofstream(FsPath(File(script)), std::ios::binary | std::ios::app) << "# mine\n";
  Install();
  EXPECT_EQ(Content(File(script)), current + "# mine\n");
  fs::remove(FsPath(File(script)));
  fs::create_symlink("/bin/true", FsPath(File(script)));
  Install();
  EXPECT_TRUE(fs::is_symlink(FsPath(File(script))));
}

TEST_F(StarterInstallTest, TitlesComeOnlyWithTheirPaths) {
  // A board that has run before has a path file (every start writes it)
  // but may have no titles: starter titles beside its paths would name
  // slots that play nothing, so neither file is laid down.
  fs::create_directories(FsPath(File("data")));
  ASSERT_TRUE(WriteSetting(File("data/路径.ini"), "配置", "1", File("mp3/")));
  const std::string paths = Content(File("data/路径.ini"));
  Install();
  EXPECT_EQ(Content(File("data/路径.ini")), paths);
  EXPECT_FALSE(fs::exists(FsPath(File("data/标题.ini"))));
  EXPECT_TRUE(fs::exists(FsPath(File("mp3/叮.mp3"))));
}

}  // namespace
}  // namespace tavrik
