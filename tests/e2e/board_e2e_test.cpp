// The installed board, driven like a user drives it: XTest clicks and keys
// through xdotool on a private X server, sound read back from SDL's disk
// driver, files read back from the run folder.
#include "tests/e2e/board_fixture.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavrik::e2e {
namespace {

TEST_F(BoardTest, ClickingASlotPlaysItsFileAndStopSilencesIt) {
  const auto first = Assign(1, "one.wav", 1);
  const auto seventh = Assign(7, "seven.wav", 2, 10);  // long enough never to end by itself here
  StartBoard();
  MarkAudio();
  Click(SlotButtonName(7));
  EXPECT_TRUE(Plays(AudioSinceMark(400), seventh));
  MarkAudio();
  Click("停止播放");
  EXPECT_TRUE(FallsSilent(3s));
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), first));
}

// True when `out`, from its first sound to its end (at least `milliseconds`
// long), is `file` played once from its first sound: no gap, no second start.
::testing::AssertionResult PlaysOnceThrough(const std::vector<float>& out, const std::vector<float>& file,
                                            int milliseconds) {
  const long at = test::FirstSound(out);
  if (at < 0) {
    return ::testing::AssertionFailure() << "silence";
  }
  const auto from = static_cast<std::size_t>(std::max(0L, test::FirstSound(file)));
  const std::size_t length = out.size() - static_cast<std::size_t>(at);
  if (length < static_cast<std::size_t>(milliseconds) * kRate / 1000 * 2) {
    return ::testing::AssertionFailure() << "only " << length << " samples after the first sound";
  }
  for (std::size_t i = 0; i < length && from + i < file.size(); ++i) {
    if (std::fabs(out[static_cast<std::size_t>(at) + i] - file[from + i]) > 1e-5f) {
      return ::testing::AssertionFailure()
             << "sample " << i << " after the first sound: " << out[static_cast<std::size_t>(at) + i]
             << " vs " << file[from + i];
    }
  }
  return ::testing::AssertionSuccess();
}

// A slot sounds while its button is still held down, and letting go of it
// neither restarts nor stops the sound. Then the keyboard's press (the space
// bar on the focused button) plays a slot once, not again on the key's
// release.
TEST_F(BoardTest, ASlotSoundsAsItsButtonGoesDownAndTheReleaseAddsNothing) {
  const auto tone = Assign(3, "three.wav", 3, 10);
  StartBoard();
  const Point p = Centre(SlotButtonName(3));
  MarkAudio();
  Shell("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " mousedown 1");
  const bool heardWhileHeld = AwaitSound();
  // Let go whatever happened, or the button stays down for every test after.
  const std::size_t released = FileSize(m_run.audioFile());
  Shell("xdotool mouseup 1");
  EXPECT_TRUE(heardWhileHeld) << "nothing played while the button was held";
  // Audio well past the release: still the one play begun by the press.
  const auto audioMs = static_cast<int>((released - m_mark) * 1000 / (kRate * 8)) + 400;
  EXPECT_TRUE(PlaysOnceThrough(AudioSinceMark(audioMs), tone, 400));

  // The focus goes to a slot with nothing assigned: pressing it stops the
  // sound and plays nothing. Then a file is assigned to it, and the space bar
  // plays it (the path is read at every press).
  MarkAudio();
  Click(SlotButtonName(6));
  ASSERT_TRUE(FallsSilent(5s, 30ms));
  const auto six = Assign(6, "six.wav", 6, 10);
  MarkAudio();
  Shell("xdotool keydown space");
  const bool heardOnKeyDown = AwaitSound();
  const std::size_t keyReleased = FileSize(m_run.audioFile());
  Shell("xdotool keyup space");
  EXPECT_TRUE(heardOnKeyDown) << "nothing played while the space bar was held";
  const auto keyAudioMs = static_cast<int>((keyReleased - m_mark) * 1000 / (kRate * 8)) + 400;
  EXPECT_TRUE(PlaysOnceThrough(AudioSinceMark(keyAudioMs), six, 400));
}

TEST_F(BoardTest, FreshInstallPlaysTheStarterSoundOfItsFirstSlot) {
  InstallBoard();
  const auto ding = test::DecodeReference(m_run.File("mp3/叮.mp3"));
  ASSERT_FALSE(ding.empty());
  StartBoard();
  // The shipped bare file name now names this install's own copy.
  EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "1"), m_run.File("mp3/叮.mp3"));
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), ding));
}

TEST_F(BoardTest, PageStripSwitchesPages) {
  struct Case {
    int page;
    int slot;  // the slot under the first button's place on that page
  };
  const Case cases[] = {{2, 21}, {3, 41}, {1, 1}};
  std::map<int, std::vector<float>> files;
  for (const Case& c : cases) {
    files[c.slot] = Assign(c.slot, "slot" + std::to_string(c.slot) + ".wav", c.slot % 7);
  }
  StartBoard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ChoosePage(c.page);
    MarkAudio();
    Click(SlotButtonName(1));  // the same place on every page
    EXPECT_TRUE(Plays(AudioSinceMark(400), files[c.slot]));
    Click("停止播放");
  }
}

TEST_F(BoardTest, LowestSliderPositionPlaysAtOnePercent) {
  const auto tone = Assign(2, "tone.wav", 3);
  StartBoard();
  const Point slider = Centre("滑块条1");
  ClickAt(slider.x + 70, slider.y);  // on the handle at 100: gives the slider the focus
  Shell("xdotool key Home");
  // No wait: the X server hands the board the key before the click below, on
  // its one connection, and the board handles them in that order.
  MarkAudio();
  Click(SlotButtonName(2));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone, 0.01f));
}

TEST_F(BoardTest, PathFileFromWindowsIsRerootedAndPlays) {
  // GBK, CRLF, backslashes: "[配置]" and slot 4 at "E:\音效\mp3\鼓掌.wav".
  const std::string gbkName = "\xB9\xC4\xD5\xC6";
  std::ofstream(m_run.File("data/路径.ini"), std::ios::binary)
      << "[\xC5\xE4\xD6\xC3]\r\n4=E:\\\xD2\xF4\xD0\xA7\\mp3\\" << gbkName << ".wav\r\n";
  const std::string local = m_run.File("mp3/鼓掌.wav");
  ASSERT_TRUE(test::WriteToneFile(local, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate * 2, 4));
  const auto tone = test::DecodeReference(local);
  StartBoard();
  EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "4"), local);
  EXPECT_EQ(ReadSetting(m_run.File("data/路径.ini"), "配置", "61"), m_run.File("mp3/"));
  MarkAudio();
  Click(SlotButtonName(4));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));
}

TEST_F(BoardTest, SecondInstanceExitsAfterItsMessageAndTheFirstKeepsPlaying) {
  const auto tone = Assign(1, "tone.wav", 5);
  StartBoard();
  m_second = std::make_unique<Process>(std::vector<std::string>{m_run.executable()}, m_run.Environment());
  const unsigned long message = FindWindow("^提示：$");
  ASSERT_NE(message, 0u) << "no message from the second instance";
  EXPECT_TRUE(m_second->Running());
  const Geometry box = WindowGeometry(message);
  Shell("xdotool mousemove " + std::to_string(box.x + box.width / 2) + " " +
        std::to_string(box.y + box.height / 2) + " key Return");
  EXPECT_EQ(m_second->WaitForExit(5s), 0);
  EXPECT_TRUE(m_board->Running());
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));
}

// The board's tray icon: a small window of the board's class inside the
// tray host's panel.
unsigned long FindTrayIcon() {
  unsigned long icon = 0;
  WaitFor(
      [&] {
        std::istringstream ids(Shell("xdotool search --classname Tavrik 2>/dev/null"));
        std::string id;
        while (std::getline(ids, id)) {
          const unsigned long window = std::stoul(id);
          const Geometry g = WindowGeometry(window);
          if (g.width > 0 && g.width <= 64 && g.height <= 64 && WindowMapped(window)) {
            icon = window;
            return true;
          }
        }
        return false;
      },
      10s);
  return icon;
}

TEST_F(BoardTest, CloseHidesToTheTrayAndTheTrayBringsTheBoardBackCentred) {
  const auto tone = Assign(1, "tone.wav", 6, 10);  // long enough never to end by itself here
  StartTray();
  StartBoard();
  const unsigned long icon = FindTrayIcon();
  ASSERT_NE(icon, 0u) << "no tray icon";
  Shell("xdotool windowmove --sync " + std::to_string(m_window) + " 40 30");
  MarkAudio();
  Click(SlotButtonName(1));
  ASSERT_TRUE(AwaitSound()) << "the slot did not play";
  MarkAudio();
  RequestClose(m_window);
  ASSERT_TRUE(WaitFor([this] { return !WindowMapped(m_window); }, 5s)) << "the board did not hide";
  EXPECT_TRUE(m_board->Running());
  EXPECT_TRUE(FallsSilent(3s)) << "closing stops the sound";

  Shell("xdotool mousemove --window " + std::to_string(icon) + " 8 8 click 1");
  ASSERT_TRUE(WaitFor([this] { return WindowMapped(m_window); }, 5s)) << "the tray did not bring it back";
  const std::string screen = Shell("xdotool getdisplaygeometry");
  const int width = std::stoi(screen.substr(0, screen.find(' ')));
  const int height = std::stoi(screen.substr(screen.find(' ') + 1));
  EXPECT_TRUE(WaitFor(
      [&] {
        const Geometry g = WindowGeometry(m_window);
        return g.x == (width - 683) / 2 && g.y == (height - 427) / 2;
      },
      2s))
      << "not centred";
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));

  Shell("xdotool mousemove --window " + std::to_string(icon) + " 8 8 click 1");
  EXPECT_TRUE(WaitFor([this] { return !WindowMapped(m_window); }, 5s))
      << "a click on the icon hides a shown board";
}

TEST_F(BoardTest, ChosenSkinIsStoredAndRestoredAtTheNextStart) {
  StartBoard();
  const Geometry at = WindowGeometry(m_window);
  const int px = at.x + 12;  // beside the page area, on the window's own background
  const int py = at.y + 220;
  const std::string plain = PixelAt(px, py);
  ChooseSkin(3);  // 默认, 淡雅, 蓝色风格
  ASSERT_TRUE(
      WaitFor([this] { return ReadSetting(m_run.File("data/pf.ini"), "配置", "1") == "蓝色风格"; }, 5s));
  std::string blue;
  WaitFor(
      [&] {
        blue = PixelAt(px, py);
        return blue != plain;
      },
      3s);
  EXPECT_NE(blue, plain);

  m_board.reset();
  StartBoard();
  std::string restored;
  EXPECT_TRUE(WaitFor(
      [&] {
        restored = PixelAt(px, py);
        return restored == blue;
      },
      5s))
      << restored << " after the restart, " << blue << " before";
}

TEST_F(BoardTest, SearchTextIsEncodedIntoTheAddress) {
  StartBoard();
  ChoosePage(4);
  Click("编辑框1");  // the focus clears the hint
  Shell("xdotool type --delay 20 'a#b&c d'");
  Click("按钮74");
  ASSERT_TRUE(WaitFor([this] { return FileSize(m_run.openedFile()) > 0; }, 5s));
  std::ifstream opened(m_run.openedFile());
  std::string address;
  std::getline(opened, address);
  EXPECT_EQ(address, std::string("http://") + TAVRIK_KEYNOTE_HOST + "/plus/search.php?q=a%23b%26c%20d");
}

// A slot button that has the focus leaves with its page: the focus goes to
// the board, not into the search box, so its hint stays and is searched for.
TEST_F(BoardTest, TurningThePageFromAFocusedSlotButtonLeavesTheSearchBoxAlone) {
  StartBoard();
  Click(SlotButtonName(1));  // the button takes the focus
  Click("停止播放");
  Click(SlotButtonName(2));
  ChoosePage(4);
  Click("按钮74");
  ASSERT_TRUE(WaitFor([this] { return FileSize(m_run.openedFile()) > 0; }, 5s));
  std::ifstream opened(m_run.openedFile());
  std::string address;
  std::getline(opened, address);
  // The hint, percent-encoded: 输 is E8 BE 93.
  EXPECT_EQ(address.rfind(std::string("http://") + TAVRIK_KEYNOTE_HOST + "/plus/search.php?q=%E8%BE%93", 0),
            0u)
      << address;
}

// No output opens: what `tavrik status` names as the device, and the first
// press that should sound says once why it does not; the board runs on.
class BrokenOutputTest : public BoardTest {
protected:
  std::string StartWith(const std::string& variable, const std::string& value) {
    Assign(1, "tone.wav", 1);
    m_run.SetVariable(variable, value);
    auto environment = m_run.Environment();
    m_board = std::make_unique<Process>(std::vector<std::string>{m_run.executable()}, environment);
    m_window = FindWindow(kTitle);
    EXPECT_NE(m_window, 0u);
    return Shell("XDG_RUNTIME_DIR='" + environment["XDG_RUNTIME_DIR"] + "' '" + m_run.executable() +
                 "' status 2>&1");
  }

  void ExpectThePressToldOnce() {
    Click(SlotButtonName(1));
    const unsigned long box = FindWindow("^信息：$", 5s);
    ASSERT_NE(box, 0u) << "the press said nothing";
    Dismiss(box);
    Click(SlotButtonName(1));
    EXPECT_EQ(FindWindow("^信息：$", 1s), 0u) << "told twice";
    EXPECT_TRUE(m_board->Running());
  }
};

// No audio driver opens: the device list says so in an entry that cannot be
// chosen.
TEST_F(BrokenOutputTest, WithoutAnyOutputDeviceTheListAndTheFirstPressSaySo) {
  const std::string status = StartWith("SDL_AUDIODRIVER", "no-such-driver");
  ASSERT_NE(m_window, 0u);
  EXPECT_NE(status.find("device: （没有可用的播放设备）"), std::string::npos) << status;
  ExpectThePressToldOnce();
}

// The driver lists its device, but neither it nor the default opens (SDL's
// disk driver told to write into a folder that is not there): the list
// names the device.
TEST_F(BrokenOutputTest, ADeviceThatIsListedButCannotOpenIsToldAtThePress) {
  const std::string status = StartWith("SDL_DISKAUDIOFILE", m_run.File("no-such-folder/device.raw"));
  ASSERT_NE(m_window, 0u);
  EXPECT_EQ(status.find("没有可用的播放设备"), std::string::npos) << status;
  ExpectThePressToldOnce();
}

// The caption's menu button and the tray icon's right-click menu, each item
// chosen with the keyboard as it is listed.
class MenuTest : public BoardTest {
protected:
  void ChooseFromTrayMenu(unsigned long icon, int item) {
    const std::string before = MappedBoardWindows();
    // Two right-clicks on one spot within the double-click interval make a
    // double click, which opens no menu: each click takes another spot.
    const int spot = 4 + 10 * (m_trayClicks++ % 2);
    Shell("xdotool mousemove --window " + std::to_string(icon) + " " + std::to_string(spot) + " " +
          std::to_string(spot) + " click 3");
    ASSERT_TRUE(WaitForPopup(before)) << "no tray menu";
    Choose(item);
  }

private:
  static void Choose(int item) {
    std::string keys;
    for (int i = 0; i < item; ++i) {
      keys += " Down";
    }
    Shell("xdotool key" + keys + " Return");
  }

  int m_trayClicks = 0;
};

// "最小化到托盘" (main menu, item 4) and "隐藏程序窗口" (tray menu, item 4)
// hide the board; "显示程序窗口" (tray menu, item 3) shows it again.
TEST_F(MenuTest, MenuItemsHideTheBoardAndTheTrayMenuShowsItAgain) {
  StartTray();
  StartBoard();
  const unsigned long icon = FindTrayIcon();
  ASSERT_NE(icon, 0u) << "no tray icon";
  struct Step {
    const char* what;
    bool fromTray;
    int item;
    bool mapped;
  };
  const Step steps[] = {
      {"最小化到托盘", false, 4, false},
      {"显示程序窗口", true, 3, true},
      {"隐藏程序窗口", true, 4, false},
      {"显示程序窗口 again", true, 3, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.fromTray) {
      ChooseFromTrayMenu(icon, step.item);
    } else {
      ChooseFromMainMenu(step.item);
    }
    EXPECT_TRUE(WaitFor([&] { return WindowMapped(m_window) == step.mapped; }, 5s));
    EXPECT_TRUE(m_board->Running());
  }
}

// "退出软件程序" (main menu, item 5) and "完全退出程序" (tray menu, item 5)
// end the board with code 0.
TEST_F(MenuTest, BothExitItemsEndTheBoard) {
  StartTray();
  for (const bool fromTray : {false, true}) {
    SCOPED_TRACE(fromTray ? "tray menu" : "main menu");
    StartBoard();
    if (fromTray) {
      const unsigned long icon = FindTrayIcon();
      ASSERT_NE(icon, 0u) << "no tray icon";
      ChooseFromTrayMenu(icon, 5);
    } else {
      ChooseFromMainMenu(5);
    }
    EXPECT_EQ(m_board->WaitForExit(5s), 0);
  }
}

}  // namespace
}  // namespace tavrik::e2e
