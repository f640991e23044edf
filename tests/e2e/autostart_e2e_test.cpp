// The autostart window on the installed board, in a folder whose name has a
// space and Chinese letters: the stored choice, the messages, the XDG entry
// and the board that entry starts.
#include "tests/e2e/extras_fixture.h"

#include <signal.h>

#include <gtest/gtest.h>
#include <filesystem>

namespace tavrik::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWindowTitle = "^开机启动项设置$";

class AutostartTest : public ExtrasTest {
protected:
  AutostartTest() { m_run = RunFolder("my board 音效"); }

  std::map<std::string, std::string> Environment() const {
    auto environment = m_run.Environment();
    environment["XDG_CONFIG_HOME"] = m_run.File("config");
    return environment;
  }
  std::string Entry() const { return m_run.File("config/autostart/tavrik.desktop"); }
  std::string Stored() const { return ReadSetting(m_run.File("data/xzk.ini"), "选择框配置", "选择框1选择"); }

  unsigned long OpenWindow() {
    ChooseFromMainMenu(1);  // 设置开机启动
    return FindWindow(kWindowTitle, 5s);
  }
  // Places on the window: the check box and "确定" sit on the frame's page.
  static void ClickBox(unsigned long window) {
    const Geometry at = WindowGeometry(window);
    ClickAt(at.x + 8 + 8 + 12, at.y + 32 + 8 + 12);
  }
  static void ClickConfirm(unsigned long window) {
    const Geometry at = WindowGeometry(window);
    ClickAt(at.x + 8 + 96 + 40, at.y + 32 + 8 + 12);  // clear of the check box
  }
  // Waits for the message of that caption and dismisses it.
  static bool Message(const std::string& caption) {
    const unsigned long box = FindWindow("^" + caption + "$", 5s);
    if (box == 0) {
      return false;
    }
    Dismiss(box);
    return true;
  }
};

TEST_F(AutostartTest, CheckingStoresTrueAndWritesAnEntryWhoseExecStartsTheBoard) {
  // The entry names the run directory's Tavrik, whatever this copy is called.
  fs::copy_file(m_run.executable(), m_run.File("Tavrik"));
  StartBoardIn(m_run.path(), Environment());
  unsigned long window = OpenWindow();
  ASSERT_NE(window, 0u) << "no autostart window";
  ClickBox(window);  // no xzk.ini: it opened cleared, now checked
  ClickConfirm(window);
  const unsigned long message = FindWindow("^开机启动已开启$", 5s);
  ASSERT_NE(message, 0u) << "no message";
  EXPECT_FALSE(fs::exists(Entry())) << "the message comes before the entry";
  Dismiss(message);
  ASSERT_TRUE(WaitFor([this] { return fs::exists(Entry()); }, 5s)) << "no entry";
  EXPECT_TRUE(WaitFor([window] { return !WindowMapped(window); }, 3s)) << "the window stays";
  EXPECT_EQ(Stored(), "真");
  EXPECT_EQ(Shell("desktop-file-validate '" + Entry() + "' && echo valid"), "valid");
  EXPECT_EQ(FindWindow("^开机启动设置失败$", 300ms), 0u);

  // At login: no board runs, and the desktop starts the entry.
  m_board.reset();
  ASSERT_TRUE(WaitFor([] { return FindWindow(kTitle, 100ms) == 0; }, 5s));
  Process launcher({"/usr/bin/gio", "launch", Entry()}, Environment());
  const unsigned long started = FindWindow(kTitle, 15s);
  ASSERT_NE(started, 0u) << "the entry started no board: " << Shell("cat '" + Entry() + "'");
  const int pid = std::atoi(Shell("xdotool getwindowpid " + std::to_string(started)).c_str());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), fs::path(m_run.File("Tavrik")));
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(WaitFor([] { return FindWindow(kTitle, 100ms) == 0; }, 5s));

  // Opened again it shows "真" checked: confirmed untouched, autostart stays on.
  StartBoardIn(m_run.path(), Environment());
  window = OpenWindow();
  ASSERT_NE(window, 0u);
  ClickConfirm(window);
  EXPECT_TRUE(Message("开机启动已开启"));
  // Unchecked and confirmed: the entry goes.
  window = OpenWindow();
  ASSERT_NE(window, 0u);
  ClickBox(window);
  ClickConfirm(window);
  EXPECT_TRUE(Message("开机启动已取消"));
  EXPECT_TRUE(WaitFor([this] { return !fs::exists(Entry()); }, 5s)) << "the entry stays";
  EXPECT_EQ(Stored(), "假");
}

TEST_F(AutostartTest, EscapeStoresNothingAndAMissingFileOpensCleared) {
  StartBoardIn(m_run.path(), Environment());
  unsigned long window = OpenWindow();
  ASSERT_NE(window, 0u);
  ClickBox(window);
  // Two commands: chained after windowfocus, xdotool sends the release to
  // that window alone, and once Escape has closed it the key stays down.
  Shell("xdotool windowfocus --sync " + std::to_string(window) + " && xdotool key Escape");
  ASSERT_TRUE(WaitFor([window] { return !WindowMapped(window); }, 3s)) << "Escape did not close it";
  EXPECT_FALSE(fs::exists(m_run.File("data/xzk.ini")));
  EXPECT_FALSE(fs::exists(Entry()));
  // Still no file: it opens cleared, and "确定" stores "假" and removes an
  // entry that is not there without a word more.
  window = OpenWindow();
  ASSERT_NE(window, 0u);
  ClickConfirm(window);
  EXPECT_TRUE(Message("开机启动已取消"));
  EXPECT_TRUE(WaitFor([this] { return Stored() == "假"; }, 3s));
  EXPECT_EQ(FindWindow("^开机启动设置失败$", 300ms), 0u);
}

// The tests run as root, who writes through permission bits: a file in the
// autostart folder's place makes it one that cannot be written.
TEST_F(AutostartTest, AnEntryThatCannotBeWrittenIsReportedAfterThePartsMessage) {
  fs::create_directories(m_run.File("config"));
  std::ofstream(m_run.File("config/autostart")) << "not a folder";
  StartBoardIn(m_run.path(), Environment());
  const unsigned long window = OpenWindow();
  ASSERT_NE(window, 0u);
  ClickBox(window);
  ClickConfirm(window);
  EXPECT_TRUE(Message("开机启动已开启"));
  EXPECT_TRUE(Message("开机启动设置失败")) << "no failure message";
  EXPECT_EQ(Stored(), "真") << "the choice is stored all the same";
}

}  // namespace
}  // namespace tavrik::e2e
