// The board as the Debian package installs it, started by a user who cannot
// write the install: it keeps everything in the user's own data folder.
#include "settings/file_system.h"
#include "tests/e2e/board_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <set>

namespace tavrik::e2e {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Every entry under `folder` with its size and time of change.
std::set<std::string> Snapshot(const std::string& folder) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(FsPath(folder))) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    entries.insert(Utf8(entry.path()) + " " + std::to_string(status.st_size) + " " +
                   std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec));
  }
  return entries;
}

// The package unpacked and made read-only, a home folder, and a user of its
// own to run the board: root would write the install all the same.
class PackagedBoardTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_asRoot = geteuid() == 0;
    // A user id of this test process's own: no other board runs under it,
    // and it cannot see other users' processes.
    m_uid = m_asRoot ? 40000 + getpid() % 20000 : getuid();
    m_install = m_run.File("install");
    m_home = m_run.File("home");
    const std::string unpack = "dpkg-deb -x '" + std::string(TAVRIK_PACKAGE_FILE) + "' '" + m_install + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
    ASSERT_EQ(std::system(("chmod -R a-w '" + m_install + "'").c_str()), 0);
    // The package's own /usr/bin/tavrik, a relative link to the command in
    // the install, reached through a link of the user's.
    fs::create_symlink(FsPath(m_install + "/usr/bin/tavrik"), FsPath(m_run.File("bin/tavrik")));
    fs::create_directories(FsPath(m_home + "/runtime"));
    std::ofstream(m_run.audioFile()).close();
    fs::permissions(m_run.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write,
                    fs::perm_options::replace);
    fs::permissions(m_home + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    if (m_asRoot) {
      ASSERT_EQ(std::system(("chown -R " + std::to_string(m_uid) + ":" + std::to_string(m_uid) + " '" +
                             m_home + "' '" + m_run.audioFile() + "'")
                                .c_str()),
                0);
    }
    m_shipped = Snapshot(m_install);
  }

  void TearDown() override {
    BoardTest::TearDown();
    if (!m_install.empty()) {
      std::system(("chmod -R u+w '" + m_install + "'").c_str());
      std::error_code error;
      fs::remove_all(FsPath(m_install), error);
      fs::remove_all(FsPath(m_home), error);
    }
  }

  // Starts the board through the link, as the user (as root itself with
  // `asRoot`), with `extra` added to the environment of the end-to-end tests.
  void StartPackagedBoard(const std::map<std::string, std::string>& extra = {}, bool asRoot = false) {
    auto environment = m_run.Environment();
    environment["HOME"] = m_home;
    environment["XDG_RUNTIME_DIR"] = m_home + "/runtime";
    environment.erase("XDG_DATA_HOME");
    for (const auto& [name, value] : extra) {
      environment[name] = value;
    }
    std::vector<std::string> command = {m_run.File("bin/tavrik")};
    if (m_asRoot && !asRoot) {
      const std::string id = std::to_string(m_uid);
      command.insert(command.begin(),
                     {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
    }
    m_board = std::make_unique<Process>(command, environment);
    m_window = FindWindow(kTitle);
    ASSERT_NE(m_window, 0u) << "the board did not show";
    ASSERT_TRUE(WaitFor([this] { return FileSize(m_run.audioFile()) > 0; }, 5s));
  }

  // The installed command with `arguments`, as the user: its standard error
  // and output, then "status " and its exit status.
  std::string RunCommand(const std::string& arguments) const {
    std::string command = "XDG_RUNTIME_DIR='" + m_home + "/runtime' HOME='" + m_home + "' ";
    if (m_asRoot) {
      const std::string id = std::to_string(m_uid);
      command += "/usr/bin/setpriv --reuid=" + id + " --regid=" + id + " --clear-groups -- ";
    }
    return Shell(command + "'" + m_run.File("bin/tavrik") + "' " + arguments + " 2>&1; echo \"status $?\"");
  }

  static uid_t Owner(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
  }

  bool m_asRoot = false;
  uid_t m_uid = 0;
  std::string m_install;
  std::string m_home;
  std::set<std::string> m_shipped;
};

TEST_F(PackagedBoardTest, UserWhoCannotWriteTheInstallGetsAFolderOfTheirOwnThatPlaysAndKeepsTheSkin) {
  StartPackagedBoard();
  const std::string root = m_home + "/.local/share/tavrik";
  for (const char* folder : {"data", "data/zdpf", "mp3"}) {
    EXPECT_TRUE(fs::is_directory(FsPath(root + "/" + folder))) << folder;
  }
  EXPECT_EQ(Owner(root + "/data/路径.ini"), m_uid);
  // Seeded from the install, and the slot paths re-rooted into this folder.
  EXPECT_EQ(ReadSetting(root + "/data/标题.ini", "配置", "1"), "叮");
  EXPECT_EQ(ReadSetting(root + "/data/路径.ini", "配置", "1"), root + "/mp3/叮.mp3");

  const auto ding = test::DecodeReference(root + "/mp3/叮.mp3");
  ASSERT_FALSE(ding.empty());
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), ding));

  ChooseSkin(3);  // 默认, 淡雅, 蓝色风格
  EXPECT_TRUE(WaitFor([&] { return ReadSetting(root + "/data/pf.ini", "配置", "1") == "蓝色风格"; }, 5s));
  m_board.reset();
  EXPECT_EQ(Snapshot(m_install), m_shipped) << "the install is as the package left it";
}

// The command on the user's path: with no board it says so; with the board
// it started, it plays a slot of the board.
TEST_F(PackagedBoardTest, TheInstalledCommandSaysWhenNoBoardRunsAndPlaysTheBoardItStarted) {
  const std::string none = RunCommand("status");
  EXPECT_EQ(none.rfind("tavrik: no board is running (", 0), 0u) << none;
  EXPECT_EQ(none.substr(none.find('\n')), "\nstatus 3") << none;

  StartPackagedBoard();
  const auto ding = test::DecodeReference(m_home + "/.local/share/tavrik/mp3/叮.mp3");
  ASSERT_FALSE(ding.empty());
  MarkAudio();
  EXPECT_EQ(RunCommand("play 1"), "status 0");
  EXPECT_TRUE(Plays(AudioSinceMark(1500), ding));
}

TEST_F(PackagedBoardTest, XdgDataHomeHoldsTheFolderWhenSet) {
  const std::string dataHome = m_home + "/xdg";
  StartPackagedBoard({{"XDG_DATA_HOME", dataHome}});
  EXPECT_EQ(ReadSetting(dataHome + "/tavrik/data/路径.ini", "配置", "1"), dataHome + "/tavrik/mp3/叮.mp3");
  EXPECT_FALSE(fs::exists(FsPath(m_home + "/.local/share/tavrik")));
}

// Root may write the install, yet the package's board keeps root's board in
// root's own folder too: the install stays as the package left it, and
// `dpkg -V` says so. The package is installed for real, by dpkg, into a
// folder of its own that serves dpkg as the root of the system.
TEST_F(PackagedBoardTest, RootKeepsItsBoardInItsOwnFolderAndDpkgFindsTheInstallUnchanged) {
  if (!m_asRoot) {
    GTEST_SKIP() << "needs root";
  }
  const std::string system = m_run.File("system");
  for (const char* folder : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates"}) {
    fs::create_directories(FsPath(system + folder));
  }
  std::ofstream(system + "/var/lib/dpkg/status").close();
  const std::string dpkg = "dpkg --root='" + system + "' ";
  // Its libraries are this system's, not the empty root's.
  ASSERT_EQ(std::system((dpkg + "--force-depends --force-script-chrootless -i '" + TAVRIK_PACKAGE_FILE +
                         "' > /dev/null 2>&1")
                            .c_str()),
            0);
  fs::remove(FsPath(m_run.File("bin/tavrik")));
  fs::create_symlink(FsPath(system + "/usr/bin/tavrik"), FsPath(m_run.File("bin/tavrik")));
  // Root's own runtime folder: the one of the user id above is not root's.
  const std::string runtime = m_home + "/root-runtime";
  fs::create_directories(FsPath(runtime));
  fs::permissions(FsPath(runtime), fs::perms::owner_all, fs::perm_options::replace);

  StartPackagedBoard({{"XDG_RUNTIME_DIR", runtime}}, true);
  const std::string root = m_home + "/.local/share/tavrik";
  EXPECT_EQ(ReadSetting(root + "/data/路径.ini", "配置", "1"), root + "/mp3/叮.mp3");
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), test::DecodeReference(system + "/usr/lib/tavrik/mp3/叮.mp3")));
  m_board.reset();
  EXPECT_EQ(Shell(dpkg + "-V tavrik 2>&1; echo \"status $?\""), "status 0")
      << "the install is as dpkg put it";
}

// Neither the install nor the home folder can be written: the starter board
// plays as shipped, and says once that nothing will be kept.
TEST_F(PackagedBoardTest, WithNoFolderToWriteTheStarterBoardPlaysAndSaysSoOnce) {
  const std::string home = m_home + "/locked";
  fs::create_directories(FsPath(home));
  // Root's and read-only: not the test user's to write.
  if (!m_asRoot) {
    fs::permissions(FsPath(home), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    if (FolderWritable(home)) {
      GTEST_SKIP() << "this user may write any folder";
    }
  }
  StartPackagedBoard({{"HOME", home}, {"XDG_DATA_HOME", home + "/share"}});
  const unsigned long box = FindWindow("^提示：$", 5s);
  ASSERT_NE(box, 0u) << "no message that changes will not be kept";
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^提示：$' 2>/dev/null | wc -l"), "1");
  Dismiss(box);

  const auto ding = test::DecodeReference(m_install + "/usr/lib/tavrik/mp3/叮.mp3");
  ASSERT_FALSE(ding.empty());
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), ding));
  EXPECT_EQ(FindWindow("^提示：$", 1s), 0u) << "said once, not again";
  EXPECT_TRUE(fs::is_empty(FsPath(home)));
  m_board.reset();
  EXPECT_EQ(Snapshot(m_install), m_shipped);
}

}  // namespace
}  // namespace tavrik::e2e
