// System-wide hotkeys of the installed board: stored hotkeys pressed with
// XTest while another client has the focus, the hotkey dialog, and another
// X client holding a combination; in a Wayland session, the desktop's
// GlobalShortcuts portal (a stand-in on a private session bus) or, without
// it, X11 grabs and a word to the host.
#include "tests/e2e/board_fixture.h"
#include "tests/support/private_bus.h"
#include "ui/hotkey_dialog_description.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sstream>

namespace tavrik::e2e {
namespace {

constexpr const char* kDialogTitle = "^选择快捷键组合";

class HotkeyTest : public BoardTest {
protected:
  void TearDown() override {
    SetNumLock(false);
    m_other.reset();
    m_grabber.reset();
    BoardTest::TearDown();
  }

  void StoreHotkey(int entry, const char* modifier, int keyCode, int listIndex) {
    const std::string file = m_run.File("data/热键.ini");
    WriteSetting(file, "状态键", std::to_string(entry), modifier);
    WriteSetting(file, "配置", std::to_string(entry), std::to_string(keyCode));
    WriteSetting(file, "序", std::to_string(entry), std::to_string(listIndex));
  }

  static bool NumLockOn() { return Shell("xset q | grep -o 'Num Lock: *on'").size() > 0; }
  static void SetNumLock(bool on) {
    if (NumLockOn() != on) {
      Shell("xdotool key Num_Lock");
    }
  }

  // Another client's window, with the keyboard focus.
  void FocusAnotherClient() {
    m_other = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/xmessage", "-title", "otherclient", "another program"},
        m_run.Environment());
    const unsigned long other = FindWindow("^otherclient$");
    ASSERT_NE(other, 0u);
    Shell("xdotool windowfocus --sync " + std::to_string(other));
  }

  // Audio after pressing `keys` with XTest.
  std::vector<float> Press(const std::string& keys, int milliseconds = 400) {
    MarkAudio();
    Shell("xdotool key " + keys);
    return AudioSinceMark(milliseconds);
  }

  // The dialog, opened from slot `slot`'s menu.
  unsigned long OpenDialogFor(int slot) {
    const std::string before = MappedBoardWindows();
    Click(SlotButtonName(slot), 3);
    if (!WaitForPopup(before)) {
      return 0;
    }
    Shell("xdotool key Down Down Return");  // 自定义音效, 设置快捷键
    return FindWindow(kDialogTitle, 5s);
  }

  void ClickInDialog(unsigned long dialog, const std::string& control) {
    const ControlDescription* c = HotkeyDialogDescription().Find(control);
    const Geometry at = WindowGeometry(dialog);
    ClickAt(at.x + c->left + c->width / 2, at.y + c->top + c->height / 2);
  }

  // Chooses item `index` of the dialog's key list with the keyboard.
  void ChooseKey(unsigned long dialog, int index) {
    const std::string before = MappedBoardWindows();
    ClickInDialog(dialog, "组合框1");
    ASSERT_TRUE(WaitForPopup(before)) << "the key list did not open";
    Shell("xdotool key Escape Home");  // close the popup, keep the focus, first item
    if (index > 0) {
      Shell("xdotool key --delay 5 --repeat " + std::to_string(index) + " Down");
    }
  }

  std::string Stored(const char* section, int entry) {
    return ReadSetting(m_run.File("data/热键.ini"), section, std::to_string(entry));
  }

  std::unique_ptr<Process> m_other;
  std::unique_ptr<Process> m_grabber;
};

TEST_F(HotkeyTest, StoredHotkeysPlayFromAnotherClientWithLocksOnAndOff) {
  const auto fifth = Assign(5, "five.wav", 1, 10);  // long enough never to end by itself here
  const auto ninth = Assign(9, "nine.wav", 2);
  StoreHotkey(4, "1", 112, 26);   // Ctrl+F1: slot 5
  StoreHotkey(8, "0", 101, 42);   // keypad 5: slot 9
  StoreHotkey(60, "2", 123, 37);  // Shift+F12: stop
  StartBoard();
  FocusAnotherClient();
  struct Case {
    const char* what;
    bool numLock;
    const char* keys;
    const std::vector<float>* file;
  };
  const Case cases[] = {
      {"ctrl+F1, NumLock off", false, "ctrl+F1", &fifth},
      {"ctrl+F1, NumLock on", true, "ctrl+F1", &fifth},
      {"keypad 5, NumLock on", true, "KP_5", &ninth},
      {"keypad 5, NumLock off", false, "KP_Begin", &ninth},
      {"ctrl+F1 with CapsLock", false, "Caps_Lock ctrl+F1", &fifth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetNumLock(c.numLock);
    StopSound();
    EXPECT_TRUE(Plays(Press(c.keys), *c.file));
    if (std::string(c.keys).rfind("Caps_Lock", 0) == 0) {
      Shell("xdotool key Caps_Lock");
    }
  }
  // Entry 60 stops, like the stop button.
  MarkAudio();
  Shell("xdotool key ctrl+F1");
  ASSERT_TRUE(AwaitSound());
  MarkAudio();
  Shell("xdotool key shift+F12");
  EXPECT_TRUE(FallsSilent(3s));
}

TEST_F(HotkeyTest, HotkeysWorkWithTheBoardInTheTrayAndTheDialogClosed) {
  const auto fifth = Assign(5, "five.wav", 9);
  StoreHotkey(4, "4", 117, 31);  // Alt+F6
  StartTray();
  StartBoard();
  const unsigned long dialog = OpenDialogFor(5);
  ASSERT_NE(dialog, 0u);
  RequestClose(dialog);  // its close box only hides it
  ASSERT_TRUE(WaitFor([dialog] { return !WindowMapped(dialog); }, 3s));
  RequestClose(m_window);
  ASSERT_TRUE(WaitFor([this] { return !WindowMapped(m_window); }, 3s));
  EXPECT_TRUE(Plays(Press("alt+F6"), fifth));
}

TEST_F(HotkeyTest, TwoEntriesWithOneCombinationTheLowerHoldsIt) {
  const auto third = Assign(3, "three.wav", 3);
  Assign(8, "eight.wav", 4);
  StoreHotkey(2, "1", 113, 27);  // Ctrl+F2 for slot 3
  StoreHotkey(7, "1", 113, 27);  // and for slot 8
  StartBoard();
  EXPECT_TRUE(Plays(Press("ctrl+F2"), third));
}

TEST_F(HotkeyTest, CombinationHeldByAnotherClientIsRefusedQuietly) {
  const auto first = Assign(1, "one.wav", 5);
  const auto second = Assign(2, "two.wav", 6);
  StoreHotkey(0, "1", 114, 28);  // Ctrl+F3, held by another client
  StoreHotkey(1, "1", 115, 29);  // Ctrl+F4
  // The grabber says "held" once it holds the combination.
  const std::string said = m_run.File("grabber.txt");
  m_grabber = std::make_unique<Process>(
      std::vector<std::string>{"/bin/sh", "-c",
                               std::string("exec '") + TAVRIK_X11_GRABBER + "' hold F3 0x4 > '" + said + "'"},
      m_run.Environment());
  ASSERT_TRUE(WaitFor([&] { return Shell("cat '" + said + "' 2>/dev/null") == "held"; }, 5s));
  ASSERT_TRUE(m_grabber->Running());
  StartBoard();
  EXPECT_EQ(test::FirstSound(Press("ctrl+F3", 300)), -1);
  EXPECT_EQ(Shell("xdotool search --name '^信息：$' 2>/dev/null"), "") << "no message for a refused hotkey";
  EXPECT_TRUE(Plays(Press("ctrl+F4"), second));
}

TEST_F(HotkeyTest, DialogStoresCtrlF1ForSlotFiveAndItPlaysAtOnce) {
  const auto fifth = Assign(5, "five.wav", 7);
  StartBoard();
  const unsigned long dialog = OpenDialogFor(5);
  ASSERT_NE(dialog, 0u) << "the hotkey dialog did not open";
  ClickInDialog(dialog, "单选框2");  // CTRL
  ChooseKey(dialog, 26);             // F1
  ClickInDialog(dialog, "按钮1");    // 确认
  EXPECT_TRUE(WaitFor([this] { return Stored("序", 4) == "26"; }, 3s));
  EXPECT_EQ(Stored("状态键", 4), "1");
  EXPECT_EQ(Stored("配置", 4), "112");
  EXPECT_TRUE(WaitFor([dialog] { return !WindowMapped(dialog); }, 3s));
  EXPECT_TRUE(Plays(Press("ctrl+F1"), fifth));
}

// A slot menu that closes, even dismissed, hands the open dialog its slot:
// opened for slot 5, confirmed after slot 11's menu, it stores entry 10.
TEST_F(HotkeyTest, DismissedSlotMenuRetargetsTheOpenHotkeyDialog) {
  const auto eleventh = Assign(11, "eleven.wav", 8);
  StartBoard();
  const unsigned long dialog = OpenDialogFor(5);
  ASSERT_NE(dialog, 0u) << "the hotkey dialog did not open";
  const std::string before = MappedBoardWindows();
  Click(SlotButtonName(11), 3);  // slot 11 lies clear of the centred dialog
  ASSERT_TRUE(WaitForPopup(before)) << "no slot menu";
  Shell("xdotool key Escape");
  ASSERT_TRUE(WaitFor([&] { return MappedBoardWindows() == before; }, 3s)) << "the slot menu stays";
  ClickInDialog(dialog, "单选框2");  // CTRL
  ChooseKey(dialog, 27);             // F2
  ClickInDialog(dialog, "按钮1");    // 确认
  ASSERT_TRUE(WaitFor([this] { return Stored("配置", 10) == "113"; }, 3s)) << "entry 10 not stored";
  EXPECT_EQ(Stored("状态键", 10), "1");
  EXPECT_EQ(Stored("序", 10), "27");
  EXPECT_EQ(Stored("配置", 4), "") << "entry 4 (slot 5) untouched";
  EXPECT_TRUE(Plays(Press("ctrl+F2"), eleventh));
}

TEST_F(HotkeyTest, ConfirmingTheHotkeyASlotHasIsADuplicate) {
  StoreHotkey(4, "1", 112, 26);
  StartBoard();
  const unsigned long dialog = OpenDialogFor(5);  // shows CTRL and F1 as stored
  ASSERT_NE(dialog, 0u);
  ClickInDialog(dialog, "按钮1");
  const unsigned long message = FindWindow("^信息：$", 5s);
  ASSERT_NE(message, 0u) << "no duplicate message";
  const Geometry box = WindowGeometry(message);
  Shell("xdotool mousemove " + std::to_string(box.x + box.width / 2) + " " +
        std::to_string(box.y + box.height / 2) + " key Return");
  // Losing its always-on-top flag gives the dialog a new native window.
  EXPECT_NE(FindWindow(kDialogTitle, 3s), 0u) << "the dialog stays";
  EXPECT_EQ(Stored("序", 4), "26");
  EXPECT_EQ(Stored("配置", 4), "112");
}

TEST_F(HotkeyTest, ConfirmingNoKeyStoresMinusOneAndFreesTheCombination) {
  // Ctrl+F5 registered, but no list position stored: the dialog opens with no key.
  StoreHotkey(4, "1", 116, -1);
  StartBoard();
  EXPECT_NE(Process({TAVRIK_X11_GRABBER, "try", "F5", "0x4"}, m_run.Environment()).WaitForExit(5s), 0)
      << "the board should hold ctrl+F5";
  const unsigned long dialog = OpenDialogFor(5);
  ASSERT_NE(dialog, 0u);
  ClickInDialog(dialog, "按钮1");
  EXPECT_TRUE(WaitFor([this] { return Stored("配置", 4) == "-1"; }, 3s));
  EXPECT_EQ(Stored("序", 4), "-1");
  EXPECT_EQ(Process({TAVRIK_X11_GRABBER, "try", "F5", "0x4"}, m_run.Environment()).WaitForExit(5s), 0)
      << "ctrl+F5 is free for other programs";
}

// The board in a Wayland session (as far as the board can tell) with a
// private session bus, where the stand-in portal may run.
class WaylandHotkeyTest : public HotkeyTest {
protected:
  void StartInWayland(const std::vector<std::string>& portalOptions) {
    ASSERT_FALSE(m_bus.address().empty()) << "no private session bus";
    ASSERT_TRUE(m_bus.StartPortal(portalOptions)) << "the stand-in portal did not start";
    m_run.SetVariable("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    m_run.SetVariable("WAYLAND_DISPLAY", "wayland-tavrik-e2e");
    m_run.SetVariable("XDG_SESSION_TYPE", "wayland");
    StartBoard();
  }

  void TearDown() override {
    HotkeyTest::TearDown();
    m_bus.StopPortal();
  }

  std::string BoardLog() const {
    std::ifstream in(m_run.File("data/tavrik.log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void Confirm(unsigned long dialog, const char* modifier, int key) {
    ClickInDialog(dialog, modifier);
    ChooseKey(dialog, key);
    ClickInDialog(dialog, "按钮1");
  }

  test::PrivateBus m_bus;
};

TEST_F(WaylandHotkeyTest, ThePortalBindsTheStoredHotkeysItsActivationsPlayAndAConfirmationRebinds) {
  WriteSetting(m_run.File("data/标题.ini"), "配置", "5", "五号");
  WriteSetting(m_run.File("data/标题.ini"), "配置", "3", "三号");
  const auto fifth = Assign(5, "five.wav", 11, 10);  // long enough never to end by itself here
  Assign(3, "three.wav", 12);
  StoreHotkey(2, "1", 114, 28);   // Ctrl+F3: the desktop does not bind it
  StoreHotkey(4, "1", 112, 26);   // Ctrl+F1
  StoreHotkey(60, "2", 123, 37);  // Shift+F12 stops
  StartInWayland({"--refuse", "slot-3", "--handle-type", "s"});
  ASSERT_TRUE(m_bus.WaitForLog("shortcut stop\t停止播放\tSHIFT+F12", 10s)) << m_bus.Log();
  EXPECT_EQ(m_bus.LatestBind(),
            (std::vector<std::string>{"shortcut slot-3\t三号\tCTRL+F3", "shortcut slot-5\t五号\tCTRL+F1",
                                      "shortcut stop\t停止播放\tSHIFT+F12"}));
  EXPECT_EQ(m_bus.Log().rfind("register example.tavrik.Tavrik\n", 0), 0u)
      << "the portal first hears who speaks";

  MarkAudio();
  ASSERT_GT(m_bus.Activate("slot-5"), 0.0);
  EXPECT_TRUE(Plays(AudioSinceMark(400), fifth));
  MarkAudio();
  ASSERT_GT(m_bus.Activate("stop"), 0.0);
  EXPECT_TRUE(FallsSilent(3s)) << "the stop shortcut stops";
  // The refused shortcut plays nothing even when reported: the first sound
  // after it is slot 5's.
  MarkAudio();
  m_bus.Activate("slot-3");
  m_bus.Activate("slot-5");
  EXPECT_TRUE(Plays(AudioSinceMark(400), fifth));
  EXPECT_TRUE(WaitFor(
      [this] { return BoardLog().find("hotkey slot-3 refused by the desktop") != std::string::npos; }, 3s));

  const unsigned long dialog = OpenDialogFor(5);
  ASSERT_NE(dialog, 0u);
  Confirm(dialog, "单选框1", 27);  // SHIFT + F2
  ASSERT_TRUE(m_bus.WaitForLog("shortcut slot-5\t五号\tSHIFT+F2", 5s)) << m_bus.Log();
  EXPECT_EQ(m_bus.BindCount(), 2);
  MarkAudio();
  ASSERT_GT(m_bus.Activate("stop"), 0.0);
  EXPECT_TRUE(FallsSilent(3s));
  MarkAudio();
  m_bus.Activate("slot-5");
  EXPECT_TRUE(Plays(AudioSinceMark(400), fifth));

  // 退出软件程序 ends the session with the board.
  const std::string log = m_bus.Log();
  const auto created = log.find("create-session ");
  ASSERT_NE(created, std::string::npos);
  const std::string session = log.substr(created + 15, log.find('\n', created) - created - 15);
  ChooseFromMainMenu(5);
  EXPECT_EQ(m_board->WaitForExit(5s), 0);
  EXPECT_TRUE(m_bus.WaitForLog("close " + session, 3s)) << m_bus.Log();
}

TEST_F(WaylandHotkeyTest, WithoutThePortalsInterfaceX11GrabsServeAndTheHostIsToldOnce) {
  const auto fifth = Assign(5, "five.wav", 13);
  StoreHotkey(4, "1", 112, 26);  // Ctrl+F1
  StartInWayland({"--without-interface"});
  EXPECT_TRUE(Plays(Press("ctrl+F1"), fifth)) << "X11 grabs";
  EXPECT_EQ(m_bus.Log().find("create-session"), std::string::npos);

  unsigned long dialog = OpenDialogFor(6);
  ASSERT_NE(dialog, 0u);
  Confirm(dialog, "单选框1", 28);  // SHIFT + F3
  const unsigned long message = FindWindow("^信息：$", 5s);
  ASSERT_NE(message, 0u) << "no word about the limits at the first hotkey set";
  const Geometry box = WindowGeometry(message);
  Shell("xdotool mousemove " + std::to_string(box.x + box.width / 2) + " " +
        std::to_string(box.y + box.height / 2) + " key Return");
  ASSERT_TRUE(WaitFor([message] { return !WindowMapped(message); }, 3s));
  EXPECT_NE(BoardLog().find("hotkeys limited"), std::string::npos);

  // Not again this run: a modal box would keep the slot menu from opening.
  dialog = OpenDialogFor(7);
  ASSERT_NE(dialog, 0u);
  Confirm(dialog, "单选框1", 29);  // SHIFT + F4
  EXPECT_TRUE(WaitFor([this] { return Stored("序", 6) == "29"; }, 3s));
  EXPECT_NE(OpenDialogFor(8), 0u) << "a second message blocks the board";
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^信息：$' 2>/dev/null"), "");
}

// A desktop whose portal takes the board's call and never answers it: after
// a few seconds the host is told once, in a message, that hotkeys are off
// this run, and the log says why.
TEST_F(WaylandHotkeyTest, ADesktopThatNeverAnswersIsToldOnce) {
  StoreHotkey(4, "1", 112, 26);  // Ctrl+F1
  StartInWayland({"--never-answer"});
  ASSERT_TRUE(m_bus.WaitForLog("create-session unanswered", 10s)) << m_bus.Log();
  const unsigned long message = FindWindow("^信息：$", 15s);
  ASSERT_NE(message, 0u) << "the silent desktop was not told";
  EXPECT_NE(BoardLog().find("did not answer CreateSession"), std::string::npos) << BoardLog();
  Dismiss(message);
  EXPECT_FALSE(WindowMapped(message));
  // Not a wait for a condition: a second message would follow at once.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^信息：$' 2>/dev/null"), "");
  EXPECT_TRUE(m_board->Running());
}

// The portal ends mid-run: the host is told once; when a portal is back on
// the bus, the board binds its hotkeys there again and they play.
TEST_F(WaylandHotkeyTest, APortalThatLeavesIsToldOnceAndTheHotkeysComeBackWithIt) {
  WriteSetting(m_run.File("data/标题.ini"), "配置", "5", "五号");
  const auto fifth = Assign(5, "five.wav", 14, 10);
  StoreHotkey(4, "1", 112, 26);  // Ctrl+F1
  StartInWayland({});
  ASSERT_TRUE(m_bus.WaitForLog("shortcut slot-5\t五号\tCTRL+F1", 10s)) << m_bus.Log();
  m_bus.StopPortal();
  const unsigned long message = FindWindow("^信息：$", 10s);
  ASSERT_NE(message, 0u) << "the portal's end was not told";
  EXPECT_TRUE(WaitFor([this] { return BoardLog().find("left the session bus") != std::string::npos; }, 3s))
      << BoardLog();
  Dismiss(message);

  ASSERT_TRUE(m_bus.StartPortal({}));
  ASSERT_TRUE(m_bus.WaitForLog("shortcut slot-5\t五号\tCTRL+F1", 10s)) << m_bus.Log();
  MarkAudio();
  ASSERT_GT(m_bus.Activate("slot-5"), 0.0);
  EXPECT_TRUE(Plays(AudioSinceMark(400), fifth)) << "the hotkey did not come back";
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^信息：$' 2>/dev/null"), "") << "told again";
}

// The real KDE Plasma 5.27 around the board: run by tests/kde/with_kde.sh
// (KWin headless with XWayland, kglobalaccel, KDE's portal and
// xdg-desktop-portal), which leaves TAVRIK_KDE_MONITOR set; skipped
// elsewhere. The board's windows are on XWayland, another X client has the
// focus, and the keys go in through KWin's fake input as a keyboard's would.
class KdeHotkeyTest : public HotkeyTest {
protected:
  void SetUp() override {
    if (std::getenv("TAVRIK_KDE_MONITOR") == nullptr) {
      GTEST_SKIP() << "needs KDE Plasma around it (tests/kde/with_kde.sh)";
    }
    HotkeyTest::SetUp();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "KDE_SESSION_VERSION"}) {
      m_run.SetVariable(name, std::getenv(name));
    }
    // KWin's socket by its whole path: the board's runtime folder is its own.
    m_run.SetVariable("WAYLAND_DISPLAY",
                      std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + std::getenv("WAYLAND_DISPLAY"));
    m_run.SetVariable("XDG_SESSION_TYPE", "wayland");
  }

  // The keys (evdev codes) pressed together and let go, through KWin.
  std::vector<float> PressInKwin(const std::string& keys, int milliseconds = 400) {
    MarkAudio();
    EXPECT_EQ(Process({TAVRIK_FAKE_KEYBOARD, keys}, m_run.Environment()).WaitForExit(5s), 0) << keys;
    return AudioSinceMark(milliseconds);
  }

  std::string BoardLog() const {
    std::ifstream in(m_run.File("data/tavrik.log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static int BindCalls() {
    std::ifstream monitor(std::getenv("TAVRIK_KDE_MONITOR"));
    int count = 0;
    for (std::string line; std::getline(monitor, line);) {
      count += line.find("member=BindShortcuts") != std::string::npos ? 1 : 0;
    }
    return count;
  }
};

TEST_F(KdeHotkeyTest, StoredHotkeysPlayAndStopFromAnotherWindowAndAConfirmationTakesEffect) {
  const auto fifth = Assign(5, "five.wav", 21, 10);  // long enough never to end by itself here
  StoreHotkey(4, "1", 117, 31);                      // Ctrl+F6
  StoreHotkey(60, "1", 123, 37);                     // Ctrl+F12 stops
  StartBoard();
  FocusAnotherClient();
  // The desktop binds them a moment after the board shows.
  EXPECT_TRUE(WaitFor([this, &fifth] { return Plays(PressInKwin("29+64"), fifth); }, 10s)) << "Ctrl+F6";
  MarkAudio();
  ASSERT_EQ(Process({TAVRIK_FAKE_KEYBOARD, "29+88"}, m_run.Environment()).WaitForExit(5s), 0);
  EXPECT_TRUE(FallsSilent(3s)) << "Ctrl+F12 stops";
  EXPECT_EQ(BindCalls(), 0) << "a bind would open System Settings";

  const unsigned long dialog = OpenDialogFor(5);
  ASSERT_NE(dialog, 0u);
  ClickInDialog(dialog, "单选框1");  // SHIFT
  ChooseKey(dialog, 27);             // F2
  ClickInDialog(dialog, "按钮1");
  FocusAnotherClient();
  EXPECT_TRUE(WaitFor([this, &fifth] { return Plays(PressInKwin("42+60"), fifth); }, 5s)) << "Shift+F2";
  MarkAudio();
  ASSERT_EQ(Process({TAVRIK_FAKE_KEYBOARD, "29+88"}, m_run.Environment()).WaitForExit(5s), 0);
  EXPECT_TRUE(FallsSilent(3s));
  EXPECT_FALSE(Plays(PressInKwin("29+64"), fifth)) << "the old key is let go";
  EXPECT_EQ(BindCalls(), 0);
}

// Only keys that KWin keeps: KDE lists them as bound, the board knows better
// and says once, in a message, that no hotkey could be bound.
TEST_F(KdeHotkeyTest, WhenKdeBindsNoneOfThemTheHostIsToldOnce) {
  // Slots of their own: KDE keeps the keys it has for ids it knows (a test
  // before may have bound slot 5).
  Assign(7, "seven.wav", 22);
  StoreHotkey(6, "1", 118, 32);  // Ctrl+F7
  StoreHotkey(7, "1", 112, 26);  // Ctrl+F1
  StartBoard();
  const unsigned long message = FindWindow("^信息：$", 10s);
  ASSERT_NE(message, 0u) << "no word that nothing was bound";
  EXPECT_NE(BoardLog().find("the desktop bound none of the board's hotkeys"), std::string::npos);
  const Geometry box = WindowGeometry(message);
  Shell("xdotool mousemove " + std::to_string(box.x + box.width / 2) + " " +
        std::to_string(box.y + box.height / 2) + " key Return");
  ASSERT_TRUE(WaitFor([message] { return !WindowMapped(message); }, 3s));
  EXPECT_NE(OpenDialogFor(7), 0u) << "a second message blocks the board";
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^信息：$' 2>/dev/null"), "");
}

}  // namespace
}  // namespace tavrik::e2e
