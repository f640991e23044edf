// Binding a file to a slot through the program alone: the slot menu, the
// open-file dialog and the naming dialog.
#include "tests/e2e/board_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

namespace tavrik::e2e {
namespace {

class AssignmentTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    m_elsewhere = test::MakeTempFolder("elsewhere");
  }

  // A tone file outside the board's folders.
  std::vector<float> Outside(const std::string& name, int seed) {
    const std::string path = m_elsewhere + "/" + name;
    EXPECT_TRUE(test::WriteToneFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate * 2, seed));
    return test::DecodeReference(path);
  }

  // Slot menu, "自定义音效", then the open-file dialog: types `path` and
  // Return, or Escape when `path` is empty.
  void ChooseFile(int slot, const std::string& path) {
    const std::string before = MappedBoardWindows();
    Click(SlotButtonName(slot), 3);
    ASSERT_TRUE(WaitForPopup(before)) << "no slot menu";
    Shell("xdotool key Down Return");
    // In Chinese, as the board loads Qt's own translations.
    const unsigned long dialog = FindWindow("^打开$", 5s);
    ASSERT_NE(dialog, 0u) << "no open-file dialog";
    const Geometry at = WindowGeometry(dialog);
    Shell("xdotool mousemove " + std::to_string(at.x + 30) + " " + std::to_string(at.y + 30));
    // Keys go where the focus is: wait until it is the dialog's.
    ASSERT_TRUE(WaitFor(
        [dialog] { return Shell("xdotool getwindowfocus 2>/dev/null") == std::to_string(dialog); }, 5s))
        << "the open-file dialog did not get the focus";
    const auto closed = [dialog] { return !WindowMapped(dialog); };
    if (path.empty()) {
      Shell("xdotool key Escape");
      // Seen once in a full run: the dialog stayed after the first Escape.
      if (!WaitFor(closed, 3s)) {
        Shell("xdotool key Escape");
      }
      ASSERT_TRUE(WaitFor(closed, 3s)) << "the open-file dialog stayed open";
      return;
    }
    Shell("xdotool type --delay 5 '" + path + "' && xdotool key Return");
    // Now and then the typing races the dialog's completer popup as it takes
    // the keyboard: a key goes astray, and a "not found" box or the popup
    // holds the dialog. Return dismisses either; then the path once more.
    for (int again = 0; again < 2 && !WaitFor(closed, 5s); ++again) {
      Shell("xdotool key Return");
      if (WaitFor(closed, 1s)) {
        break;
      }
      Shell("xdotool key ctrl+a BackSpace && xdotool type --delay 5 '" + path + "' && xdotool key Return");
    }
    ASSERT_TRUE(WaitFor(closed, 1s)) << "the open-file dialog stayed open";
  }

  // Types `name` into the naming dialog, replacing what it holds, and confirms.
  void Name(const std::string& name) {
    const unsigned long dialog = FindWindow("^设定按钮名称$", 5s);
    ASSERT_NE(dialog, 0u) << "no naming dialog";
    const Geometry at = WindowGeometry(dialog);
    ClickAt(at.x + 8 + 72, at.y + 88 + 16);
    Shell("xdotool key ctrl+a BackSpace");
    if (!name.empty()) {
      Shell("xdotool type --delay 5 '" + name + "'");
    }
    ClickAt(at.x + 184 + 32, at.y + 88 + 16);
  }

  // Dismisses the "信息：" box and returns whether there was one.
  using BoardTest::Dismiss;
  bool Dismiss() {
    const unsigned long box = FindWindow("^信息：$", 3s);
    if (box == 0) {
      return false;
    }
    Dismiss(box);
    return true;
  }

  std::vector<std::string> SoundFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_run.File("mp3"))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_elsewhere;
};

TEST_F(AssignmentTest, AssignedSoundIsCopiedNamedStoredAndPlaysAfterARestart) {
  const auto tone = Outside("clap.wav", 1);
  StartBoard();
  ChooseFile(3, m_elsewhere + "/clap.wav");
  Name("boom");
  ASSERT_TRUE(WaitFor([this] { return std::filesystem::exists(m_run.File("mp3/boom.mp3")); }, 5s));
  EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "3"), m_run.File("mp3/boom.mp3"));
  EXPECT_EQ(ReadSetting(m_run.File("data/标题.ini"), "配置", "3"), "boom");
  MarkAudio();
  Click(SlotButtonName(3));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));

  m_board.reset();
  StartBoard();
  MarkAudio();
  Click(SlotButtonName(3));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));
}

TEST_F(AssignmentTest, TakenAndUnsafeNamesAreRefusedAndNothingLeavesTheSoundFolder) {
  const auto first = Outside("one.wav", 2);
  const auto second = Outside("two.wav", 3);
  StartBoard();
  ChooseFile(3, m_elsewhere + "/one.wav");
  Name("boom");
  ASSERT_TRUE(WaitFor([this] { return std::filesystem::exists(m_run.File("mp3/boom.mp3")); }, 5s));

  ChooseFile(4, m_elsewhere + "/two.wav");
  struct Case {
    const char* name;
  };
  for (const Case c : {Case{"boom"}, Case{""}, Case{"../x"}, Case{"a/b"}}) {
    SCOPED_TRACE(c.name);
    Name(c.name);
    EXPECT_TRUE(Dismiss()) << "no message";
    EXPECT_EQ((SoundFolder()), (std::vector<std::string>{".mp3", "boom.mp3"}));
    EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "4"), m_run.File("mp3/"));
  }
  EXPECT_FALSE(std::filesystem::exists(m_run.File("x.mp3")));
  Name("bang");
  ASSERT_TRUE(WaitFor(
      [this] { return ReadSetting(m_run.File("data/路径.ini"), "配置", "4") == m_run.File("mp3/bang.mp3"); },
      5s));
  EXPECT_EQ((SoundFolder()), (std::vector<std::string>{"bang.mp3", "boom.mp3"}));
  ASSERT_TRUE(WaitFor([] { return FindWindow("^设定按钮名称$", 100ms) == 0; }, 3s));
  struct Played {
    int slot;
    const std::vector<float>* file;
  };
  for (const Played p : {Played{4, &second}, Played{3, &first}}) {
    StopSound();
    MarkAudio();
    Click(SlotButtonName(p.slot));
    EXPECT_TRUE(Plays(AudioSinceMark(400), *p.file)) << "slot " << p.slot;
  }
}

TEST_F(AssignmentTest, DismissedSlotMenuRetargetsTheNamingDialogAndTheHotkeyPlaysTheNewFile) {
  const auto tone = Outside("kick.wav", 4);
  const std::string hotkeys = m_run.File("data/热键.ini");
  WriteSetting(hotkeys, "状态键", "10", "1");  // Ctrl+F7 for slot 11
  WriteSetting(hotkeys, "配置", "10", "118");
  WriteSetting(hotkeys, "序", "10", "32");
  StartBoard();
  ChooseFile(5, m_elsewhere + "/kick.wav");
  ASSERT_NE(FindWindow("^设定按钮名称$", 5s), 0u);
  const std::string before = MappedBoardWindows();
  Click(SlotButtonName(11), 3);  // the slot menu, dismissed (slot 11 lies clear of the dialog)
  ASSERT_TRUE(WaitForPopup(before)) << "no slot menu";
  Shell("xdotool key Escape");
  Name("kick");
  ASSERT_TRUE(WaitFor(
      [this] { return ReadSetting(m_run.File("data/路径.ini"), "配置", "11") == m_run.File("mp3/kick.mp3"); },
      5s));
  EXPECT_EQ(ReadSetting(m_run.File("data/标题.ini"), "配置", "11"), "kick");
  EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "5"), m_run.File("mp3/"));
  MarkAudio();
  Shell("xdotool key ctrl+F7");
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));

  // The edit box keeps "kick": confirming it untouched meets the taken name.
  ChooseFile(6, m_elsewhere + "/kick.wav");
  const unsigned long dialog = FindWindow("^设定按钮名称$", 5s);
  ASSERT_NE(dialog, 0u);
  const Geometry at = WindowGeometry(dialog);
  ClickAt(at.x + 184 + 32, at.y + 88 + 16);
  EXPECT_TRUE(Dismiss()) << "no 名字已存在";
}

// A file that cannot be copied (here a pipe) is refused with a word, and the
// naming dialog does not open, so nothing an earlier attempt left in mp3/
// can be bound to the slot.
TEST_F(AssignmentTest, AFailedCopySaysSoAndOpensNoNamingDialog) {
  std::ofstream(m_run.File("mp3/.mp3")) << "left by an abandoned attempt";
  const std::string pipe = m_elsewhere + "/pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  StartBoard();
  ChooseFile(3, pipe);
  EXPECT_TRUE(Dismiss()) << "no message";
  EXPECT_EQ(FindWindow("^设定按钮名称$", 1s), 0u);
  EXPECT_TRUE(SoundFolder().empty());
  EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "3"), m_run.File("mp3/"));
}

TEST_F(AssignmentTest, CancellingTheOpenFileDialogChangesNothing) {
  StartBoard();
  ChooseFile(6, "");
  EXPECT_EQ(FindWindow("^设定按钮名称$", 1s), 0u);
  EXPECT_TRUE(SoundFolder().empty());
  EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "6"), m_run.File("mp3/"));
}

// The same dialogs under a real window manager (openbox), which honours the
// always-on-top layer and the owner of each box as a desktop does.
class ManagedAssignmentTest : public AssignmentTest {
protected:
  void SetUp() override {
    AssignmentTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (access("/usr/bin/openbox", X_OK) != 0) {
      GTEST_SKIP() << "needs openbox";
    }
    m_manager = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                          m_run.Environment());
    // Openbox leaves its _NET_SUPPORTING_WM_CHECK on the root when it ends,
    // and a board started before this one has taken the root would show
    // unmanaged, or not at all: it is ready once the root names its pid.
    const std::string ready = "_OPENBOX_PID(CARDINAL) = " + std::to_string(m_manager->pid());
    ASSERT_TRUE(WaitFor([&] { return Shell("xprop -root _OPENBOX_PID 2>/dev/null") == ready; }, 5s))
        << "openbox did not start";
  }

  void TearDown() override {
    AssignmentTest::TearDown();
    if (m_manager != nullptr) {
      // Ended as asked, so that it hands the windows back and clears its marks on the root.
      kill(m_manager->pid(), SIGTERM);
      m_manager->WaitForExit(5s);
      m_manager.reset();
    }
  }

  // The managed windows, bottom to top, as the window manager stacks them.
  static std::vector<unsigned long> Stacking() {
    const std::string line = Shell("xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
    std::vector<unsigned long> windows;
    for (std::size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2)) {
      windows.push_back(std::stoul(line.substr(at), nullptr, 16));
    }
    return windows;
  }

  static long StackPlace(unsigned long window) {
    const auto windows = Stacking();
    const auto found = std::find(windows.begin(), windows.end(), window);
    return found == windows.end() ? -1 : static_cast<long>(found - windows.begin());
  }

  std::unique_ptr<Process> m_manager;
};

TEST_F(ManagedAssignmentTest, ARefusedNameIsToldAboveTheAlwaysOnTopNamingDialog) {
  Outside("one.wav", 2);
  std::ofstream(m_run.File("mp3/boom.mp3")) << "taken";
  StartBoard();
  ChooseFile(3, m_elsewhere + "/one.wav");
  const unsigned long dialog = FindWindow("^设定按钮名称$", 5s);
  ASSERT_NE(dialog, 0u);
  Name("boom");
  const unsigned long box = FindWindow("^信息：$", 3s);
  ASSERT_NE(box, 0u) << "no 名字已存在";
  // Stacking changes settle a moment after the map.
  EXPECT_TRUE(WaitFor([&] { return StackPlace(box) > StackPlace(dialog) && StackPlace(dialog) >= 0; }, 3s))
      << "the box lies under the naming dialog: " << Shell("xprop -root _NET_CLIENT_LIST_STACKING") << " box "
      << box << " dialog " << dialog;
  Dismiss(box);
  EXPECT_TRUE(WaitFor([box] { return !WindowMapped(box); }, 3s));
}

TEST_F(ManagedAssignmentTest, TheNamingDialogStaysWhereItOpensWhenItsCaptionIsDragged) {
  Outside("one.wav", 2);
  StartBoard();
  ChooseFile(3, m_elsewhere + "/one.wav");
  const unsigned long dialog = FindWindow("^设定按钮名称$", 5s);
  ASSERT_NE(dialog, 0u);
  const Geometry before = WindowGeometry(dialog);
  const std::string x = std::to_string(before.x + 60);
  const std::string y = std::to_string(before.y + 12);  // on the caption, clear of its close button
  Shell("xdotool mousemove " + x + " " + y + " mousedown 1");
  for (int step = 1; step <= 8; ++step) {
    Shell("xdotool mousemove " + std::to_string(before.x + 60 + step * 15) + " " +
          std::to_string(before.y + 12 + step * 10));
  }
  Shell("xdotool mouseup 1");
  // A move would have followed the pointer at once; the dialog is still open.
  ASSERT_NE(FindWindow("^设定按钮名称$", 1s), 0u);
  const Geometry after = WindowGeometry(dialog);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

}  // namespace
}  // namespace tavrik::e2e
