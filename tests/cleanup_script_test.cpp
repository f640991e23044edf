// The clean-up script against a fixture home and data root: it removes the
// board's leftovers, the thumbnail cache and the trash, and nothing else,
// and nothing at all unless answered yes. And the terminal it is shown in.
#include "extras/cleanup_script.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

TEST(CleanupTerminalTest, FirstTerminalFoundRunsTheScriptThroughBash) {
  struct Case {
    std::set<std::string> installed;
    std::vector<std::string> command;
  };
  const std::string script = "/opt/my board/data/qllj.sh";
  const Case cases[] = {
      {{"xterm", "konsole", "x-terminal-emulator"}, {"/bin/x-terminal-emulator", "-e", "/bin/bash", script}},
      {{"xterm", "gnome-terminal"}, {"/bin/gnome-terminal", "--", "/bin/bash", script}},
      {{"xfce4-terminal"}, {"/bin/xfce4-terminal", "-x", "/bin/bash", script}},
      {{"xterm"}, {"/bin/xterm", "-e", "/bin/bash", script}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const auto find = [&](const std::string& name) { return c.installed.count(name) ? "/bin/" + name : ""; };
    EXPECT_EQ(TerminalCommand(find, script), c.command);
  }
}

class CleanupScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_top = test::MakeTempFolder("cleanup");
    m_home = m_top + "/home";
    m_root = m_top + "/board root";
    for (const char* folder : {"/data/zdpf", "/mp3"}) {
      fs::create_directories(m_root + folder);
    }
    // What the script removes.
    m_removed = {
        m_root + "/data/.路径.ini.a1B2c3",             // an interrupted settings write
        m_root + "/data/.we ird\nname.ini.Ab12Cd",     // one of a file named oddly
        m_root + "/data/.seeding-1234567",             // an interrupted seeding copy
        m_root + "/data/zdpf/皮肤.jpg.part",           // an interrupted custom skin
        m_root + "/mp3/.mp3",                          // a sound never named
        m_root + "/mp3/.seeding-42",                   //
        m_home + "/.cache/thumbnails/normal/a b.png",  // the thumbnail cache
        m_home + "/.cache/thumbnails/large/\nc.png",   //
        m_home + "/.local/share/Trash/files/old\nletter.txt",
        m_home + "/.local/share/Trash/files/old folder/inside.txt",
        m_home + "/.local/share/Trash/info/old\nletter.txt.trashinfo",
    };
    // What it leaves.
    m_kept = {
        m_root + "/data/路径.ini",
        m_root + "/data/.x.ini.abc",        // not a temporary's name
        m_root + "/data/.路径.ini.InUse1",  // a write holds it
        m_root + "/data/zdpf/皮肤.jpg",
        m_root + "/mp3/boom.mp3",
        m_root + "/mp3/a b\nc.mp3",
        m_root + "/mp3/.seeding-x",
        m_root + "/mp3/sub/.mp3",  // not the board's temporary
        m_top + "/board root.mp3",
        m_home + "/Documents/.mp3",
        m_home + "/Documents/keep.txt",
        m_home + "/.cache/other/keep",
        m_home + "/.local/share/other/keep",
    };
    for (const auto* list : {&m_removed, &m_kept}) {
      for (const std::string& path : *list) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "0123456789";
      }
    }
    // A link in the cache to a file outside: the link goes, its target stays.
    fs::create_symlink(m_home + "/Documents/keep.txt", m_home + "/.cache/thumbnails/normal/link.png");
    m_removed.push_back(m_home + "/.cache/thumbnails/normal/link.png");
    m_held = ::open((m_root + "/data/.路径.ini.InUse1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(m_held, LOCK_EX), 0);
  }

  void TearDown() override {
    ::close(m_held);
    fs::remove_all(m_top);
  }

  // Runs the script with `answer` on its input; returns what it printed.
  std::string Run(const std::string& answer) {
    const std::string command = "cd '" + m_top + "' && printf '" + answer +
                                "\\n\\n' | env -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME='" + m_home +
                                "' TAVRIK_DATA_ROOT='" + m_root + "' /bin/bash '" + TAVRIK_CLEANUP_SCRIPT +
                                "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
      output.append(buffer, n);
    }
    EXPECT_EQ(::pclose(pipe), 0) << output;
    return output;
  }

  static bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

  std::string m_top;
  std::string m_home;
  std::string m_root;
  std::vector<std::string> m_removed;
  std::vector<std::string> m_kept;
  int m_held = -1;
};

TEST_F(CleanupScriptTest, ListsWhatItWouldRemoveAndRemovesNothingUnlessAnsweredYes) {
  for (const char* answer : {"n", "", "whatever"}) {
    SCOPED_TRACE(std::string("answer: ") + answer);
    const std::string output = Run(answer);
    EXPECT_NE(output.find("Nothing was removed"), std::string::npos) << output;
    EXPECT_NE(output.find("$'" + m_root + "/data/.we ird\\nname.ini.Ab12Cd'"), std::string::npos) << output;
    EXPECT_NE(output.find("would be freed"), std::string::npos) << output;
    for (const auto* list : {&m_removed, &m_kept}) {
      for (const std::string& path : *list) {
        EXPECT_TRUE(Exists(path)) << path;
      }
    }
  }
}

TEST_F(CleanupScriptTest, AnsweredYesRemovesOnlyTheLeftoversTheCacheAndTheTrash) {
  const std::string output = Run("y");
  EXPECT_NE(output.find("freed"), std::string::npos) << output;
  for (const std::string& path : m_removed) {
    EXPECT_FALSE(Exists(path)) << path;
  }
  for (const std::string& path : m_kept) {
    EXPECT_TRUE(Exists(path)) << path;
  }
  EXPECT_TRUE(fs::is_directory(m_home + "/.local/share/Trash/files")) << "the trash itself stays";
  EXPECT_TRUE(fs::is_directory(m_home + "/.cache/thumbnails"));
  // A second run finds nothing to do.
  EXPECT_NE(Run("y").find("Nothing to clean"), std::string::npos);
}

}  // namespace
}  // namespace tavrik
