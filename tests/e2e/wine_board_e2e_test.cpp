// The board built for Windows (Tavrik.exe with its DLLs, cross-built with
// MinGW-w64), installed into a run folder by its own install rules and run
// under Wine on the test's X server, driven as the Linux board is: XTest
// clicks and keys through xdotool, sound read back from SDL's disk driver
// (which the Windows SDL has too). Wine's prefix and server are the
// caller's (./test-windows-board).
#include "tests/e2e/board_fixture.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

namespace tavrik::e2e {
namespace {

// A path of the run folder as Windows programs under Wine name it: Wine's
// drive Z: is the Unix root.
std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

class WineBoardTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "needs a Wine prefix (./test-windows-board makes one)";
    InstallBoard();
    // The disk file through Windows' eyes. No platform asked of Qt, as on
    // Windows, though Wine passes the X display on: the board must not take
    // that for an X11 session.
    m_run.SetVariable("SDL_DISKAUDIOFILE", WindowsPath(m_run.audioFile()));
    m_run.SetVariable("QT_QPA_PLATFORM", "");
  }

  void TearDown() override {
    m_other.reset();
    BoardTest::TearDown();
  }

  std::string Executable() const { return m_run.File("Tavrik.exe"); }

  // Starts Tavrik.exe (the run folder's, unless another is given) under
  // Wine and waits for its window and its first samples. Wine starts a
  // program more slowly than Linux does.
  void StartWineBoard(const std::string& executable = "") {
    m_board = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/wine", executable.empty() ? Executable() : executable},
        m_run.Environment());
    m_window = FindWindow(kTitle, 60s);
    ASSERT_NE(m_window, 0u) << "the board did not show; its log:\n"
                            << Shell("cat '" + m_run.File("data/tavrik.log") + "'");
    ASSERT_TRUE(WaitFor([this] { return FileSize(m_run.audioFile()) > 0; }, 10s)) << "no audio device";
  }

  // A tone file in mp3/ bound to `slot` in a path file as Windows writes it:
  // GBK, CRLF, the Windows path.
  std::vector<float> AssignInGbk(int slot, const std::string& utf8Name, const std::string& gbkName,
                                 int seed) {
    const std::string path = m_run.File("mp3/" + utf8Name);
    EXPECT_TRUE(test::WriteToneFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate * 10, seed));
    std::ofstream(m_run.File("data/路径.ini"), std::ios::binary)
        << "[\xC5\xE4\xD6\xC3]\r\n"  // [配置]
        << slot << "=" << WindowsPath(m_run.File("mp3/")) << gbkName << "\r\n";
    return test::DecodeReference(path);
  }

  std::unique_ptr<Process> m_other;
};

TEST_F(WineBoardTest, FreshInstallShowsTheBoardAndItsFirstSlotPlaysTheStarterSound) {
  const auto ding = test::DecodeReference(m_run.File("mp3/叮.mp3"));
  ASSERT_FALSE(ding.empty());
  StartWineBoard();
  // The shipped bare name now names this install's own copy, under Wine's
  // name for the folder (the board joins its folders with "/" on every
  // system, which Windows reads as "\").
  std::string stored = ReadSetting(m_run.File("data/路径.ini"), "配置", "1");
  std::replace(stored.begin(), stored.end(), '/', '\\');
  EXPECT_EQ(stored, WindowsPath(m_run.File("mp3/叮.mp3")));
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), ding));
}

TEST_F(WineBoardTest, APathFileWrittenOnWindowsPlaysAndStopSilences) {
  // Slot 4 at "...\mp3\鼓掌.wav", the name in GBK.
  const auto tone = AssignInGbk(4, "鼓掌.wav", "\xB9\xC4\xD5\xC6.wav", 4);
  StartWineBoard();
  MarkAudio();
  Click(SlotButtonName(4));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));
  MarkAudio();
  Click("停止播放");
  EXPECT_TRUE(FallsSilent(3s));
}

TEST_F(WineBoardTest, AStoredHotkeyPlaysWhileAnotherProgramHasTheFocus) {
  const auto tone = AssignInGbk(5, "five.wav", "five.wav", 5);
  // Ctrl+F1 for slot 5: entry 4, modifier 1 (Ctrl), virtual key 112 (F1),
  // item 26 of the dialog's key list.
  const std::string file = m_run.File("data/热键.ini");
  WriteSetting(file, "状态键", "4", "1");
  WriteSetting(file, "配置", "4", "112");
  WriteSetting(file, "序", "4", "26");
  StartWineBoard();
  // Another Windows program, with the keyboard focus: a hotkey the board
  // registered reaches it from there.
  m_other =
      std::make_unique<Process>(std::vector<std::string>{"/usr/bin/wine", "notepad"}, m_run.Environment());
  const unsigned long other = FindWindow("Notepad", 30s);
  ASSERT_NE(other, 0u) << "no Notepad";
  Shell("xdotool windowactivate --sync " + std::to_string(other) +
        " 2>/dev/null || xdotool windowfocus --sync " + std::to_string(other));
  MarkAudio();
  Shell("xdotool key ctrl+F1");
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));
}

TEST_F(WineBoardTest, ASecondStartSaysTheBoardRunsAndEnds) {
  const auto tone = AssignInGbk(1, "tone.wav", "tone.wav", 6);
  StartWineBoard();
  m_second =
      std::make_unique<Process>(std::vector<std::string>{"/usr/bin/wine", Executable()}, m_run.Environment());
  const unsigned long message = FindWindow("^提示：$", 60s);
  ASSERT_NE(message, 0u) << "no message from the second start";
  EXPECT_TRUE(m_second->Running());
  Dismiss(message);
  EXPECT_EQ(m_second->WaitForExit(10s), 0);
  EXPECT_TRUE(m_board->Running());
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone));
}

// The command line of the same executable reaches the running board over
// its named pipe: `Tavrik.exe play 2` plays slot 2, `Tavrik.exe stop`
// silences it, each ending with status 0.
TEST_F(WineBoardTest, TheCommandLinePlaysAndStopsTheRunningBoard) {
  const auto tone = AssignInGbk(2, "two.wav", "two.wav", 8);
  StartWineBoard();
  MarkAudio();
  Process play({"/usr/bin/wine", Executable(), "play", "2"}, m_run.Environment());
  EXPECT_EQ(play.WaitForExit(30s), 0);
  // Wine takes a second or two to start the command: the sound begins that
  // far after the mark.
  EXPECT_TRUE(Plays(AudioSinceMark(4000), tone));
  MarkAudio();
  Process stop({"/usr/bin/wine", Executable(), "stop"}, m_run.Environment());
  EXPECT_EQ(stop.WaitForExit(30s), 0);
  EXPECT_TRUE(FallsSilent(3s));
}

// A folder of Windows' own (an environment variable of Wine's, such as
// LOCALAPPDATA), in Windows' words and as a Unix path.
std::string WindowsFolder(const std::string& variable) {
  return Shell("wine cmd /c echo %" + variable + "% 2>/dev/null | tr -d '\\r'");
}

std::string WineFolder(const std::string& variable) {
  return Shell("winepath -u '" + WindowsFolder(variable) + "' 2>/dev/null");
}

constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

// The installer, run silently as a user runs it from a script: the board
// goes into the user's own programs folder with a Start-menu entry, starts
// from there and plays; the uninstaller takes the program away and leaves
// the user's data and sounds.
TEST_F(WineBoardTest, TheInstallerInstallsForTheUserAndTheUninstallerKeepsTheData) {
  const std::string folder = WineFolder("LOCALAPPDATA") + "/Programs/Tavrik";
  const std::string shortcut =
      WineFolder("APPDATA") + "/Microsoft/Windows/Start Menu/Programs/Quorin主持音效助手.lnk";
  std::filesystem::remove_all(folder);
  Process setup({"/usr/bin/wine", TAVRIK_WINDOWS_SETUP, "/S"}, m_run.Environment());
  ASSERT_EQ(setup.WaitForExit(120s), 0);
  for (const char* file : {"Tavrik.exe", "Qt6Core.dll", "platforms/qwindows.dll", "SDL2.dll", "Uninstall.exe",
                           "licenses/LICENSE.txt", "licenses/SOURCES.txt", "data/路径.ini", "mp3/叮.mp3"}) {
    EXPECT_TRUE(Exists(folder + "/" + file)) << file;
  }
  EXPECT_TRUE(Exists(shortcut));

  const auto ding = test::DecodeReference(folder + "/mp3/叮.mp3");
  StartWineBoard(folder + "/Tavrik.exe");
  MarkAudio();
  Click(SlotButtonName(1));
  EXPECT_TRUE(Plays(AudioSinceMark(400), ding));
  m_board.reset();

  // What the user made there stays: a title changed, a sound of their own.
  WriteSetting(folder + "/data/标题.ini", "配置", "1", "我的叮");
  ASSERT_TRUE(test::WriteToneFile(folder + "/mp3/mine.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 7));
  // The board set to start at login, as 开机启动项设置 does for this user.
  const std::string executable = WindowsFolder("LOCALAPPDATA") + "\\Programs\\Tavrik\\Tavrik.exe";
  Shell(std::string("wine reg add '") + kRunKey + "' /v tavrik /d '" + executable + "' /f >/dev/null 2>&1");
  ASSERT_NE(Shell(std::string("wine reg query '") + kRunKey + "' /v tavrik 2>/dev/null").find("Tavrik.exe"),
            std::string::npos);
  Process uninstall({"/usr/bin/wine", folder + "/Uninstall.exe", "/S"}, m_run.Environment());
  EXPECT_EQ(uninstall.WaitForExit(60s), 0);
  // The uninstaller goes on from a copy of itself in the temporary folder;
  // the shortcut is the last file it removes.
  EXPECT_TRUE(WaitFor([&] { return !Exists(shortcut); }, 60s)) << "the Start-menu entry stayed";
  for (const char* file :
       {"Tavrik.exe", "Uninstall.exe", "Qt6Core.dll", "platforms", "licenses", "SDL2.dll"}) {
    EXPECT_FALSE(Exists(folder + "/" + file)) << file;
  }
  EXPECT_EQ(Shell(std::string("wine reg query '") + kRunKey + "' /v tavrik 2>/dev/null").find("Tavrik.exe"),
            std::string::npos)
      << "the start at login stayed";
  EXPECT_EQ(ReadSetting(folder + "/data/标题.ini", "配置", "1"), "我的叮");
  EXPECT_TRUE(Exists(folder + "/mp3/mine.wav"));
  EXPECT_TRUE(Exists(folder + "/mp3/叮.mp3"));
}

}  // namespace
}  // namespace tavrik::e2e
