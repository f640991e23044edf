#pragma once

// The fixture of the end-to-end tests: a run folder with a copy of the board,
// the board started in it, and the ways a user reaches its controls.
#include "settings/data_files.h"
#include "settings/ini_file.h"
#include "tests/e2e/board_driver.h"
#include "tests/support/sound_fixtures.h"
#include "ui/main_window_description.h"

#include <sndfile.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace tavrik::e2e {

using namespace std::chrono_literals;

inline constexpr int kRate = 44100;
inline constexpr const char* kTitle = "^Quorin主持音效助手";

// Screen position of the centre of a control of the board.
struct Point {
  int x;
  int y;
};

class BoardTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs an X display (./test starts one)";
    }
    // The X server outlives each test. A test before may have given the
    // keyboard focus to a window that is gone (xdotool's windowfocus); X then
    // leaves it on the root, and the keys a test sends no longer reach the
    // board's menus and dialogs. Give it back to the window under the pointer
    // (window 1 is X's PointerRoot), as a fresh server has it. And a key a
    // test pressed may still be down (xdotool sends a key's release to the
    // window it was given, not to the server, when the press has closed that
    // window): a held Escape closes every menu as it opens.
    Shell("xdotool windowfocus 1 && xdotool keyup Escape Return space Control_L Shift_L Alt_L");
  }

  void TearDown() override {
    m_second.reset();
    m_board.reset();
    m_tray.reset();
  }

  // Lays the installed board's files into the run folder, as `cmake --install`
  // does for a fresh install.
  void InstallBoard() {
    const std::string command = std::string("'") + TAVRIK_CMAKE_COMMAND + "' --install '" + TAVRIK_BUILD_DIR +
                                "' --prefix '" + m_run.path() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // A tone file of `seconds` in mp3/ bound to `slot`; returns its decoded
  // samples.
  std::vector<float> Assign(int slot, const std::string& name, int seed, int seconds = 2) {
    const std::string path = m_run.File("mp3/" + name);
    EXPECT_TRUE(test::WriteToneFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate * seconds, seed));
    WriteSetting(m_run.File("data/路径.ini"), "配置", SlotKey(slot), path);
    return test::DecodeReference(path);
  }

  void StartTray() {
    m_tray = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                 "request", "--height", "32", "--SetDockType", "false", "--expand", "false"},
        m_run.Environment());
    ASSERT_TRUE(WaitFor([] { return !Shell("xdotool search --classname trayer 2>/dev/null").empty(); }, 5s));
  }

  void StartBoard() {
    m_board = std::make_unique<Process>(std::vector<std::string>{m_run.executable()}, m_run.Environment());
    m_window = FindWindow(kTitle);
    ASSERT_NE(m_window, 0u) << "the board did not show; boards running: "
                            << Shell("pgrep -a Tavrik; xdotool search --name '提示' 2>/dev/null");
    // Wait until the audio device writes, so marks below are meaningful.
    ASSERT_TRUE(WaitFor([this] { return FileSize(m_run.audioFile()) > 0; }, 5s));
  }

  Point Centre(const std::string& control) const {
    const WindowDescription& window = MainWindowDescription();
    const ControlDescription* c = window.Find(control);
    int x = c->left + c->width / 2;
    int y = c->top + c->height / 2;
    if (!c->parent.empty()) {  // on a page of the container
      const ControlDescription* container = window.Find("选择夹1");
      x += container->left;
      y += container->top;
    }
    const Geometry at = WindowGeometry(m_window);
    return {at.x + x, at.y + y};
  }

  void Click(const std::string& control, int button = 1) {
    const Point p = Centre(control);
    ClickAt(p.x, p.y, button);
  }

  // Page strip item n (from 1) over 图片框1.
  void ChoosePage(int n) {
    const Geometry at = WindowGeometry(m_window);
    ClickAt(at.x + 32 + (n - 1) * 65 + 32, at.y + 24 + 25);
  }

  // Clicks control `name` of `description` in `window`: its middle, or for a
  // check box near its left, where its box and caption answer.
  static void ClickControl(unsigned long window, const ControlName& name,
                           const WindowDescription& description) {
    const ControlDescription* c = description.Find(std::string(name.name));
    ASSERT_NE(c, nullptr);
    const Geometry at = WindowGeometry(window);
    const int x = c->kind == ControlKind::CheckBox ? c->left + 8 : c->left + c->width / 2;
    ClickAt(at.x + x, at.y + c->top + c->height / 2);
  }

  // The window 输出设置 (`0` when it did not open), opened as a user does: the caption's menu
  // button, then its item after the others.
  unsigned long OpenVoiceOutput() {
    ChooseFromMainMenu(6);
    return FindWindow("^输出设置$", 5s);
  }

  // Item `item` (from 1) of the caption's menu "菜单按钮" (left of minimise
  // and close), chosen with the keyboard as it is listed. A board that has
  // only just shown may miss the first click.
  void ChooseFromMainMenu(int item) {
    const Geometry at = WindowGeometry(m_window);
    const std::string before = MappedBoardWindows();
    const bool opened = WaitFor(
        [&] {
          ClickAt(at.x + 683 - 4 - 2 * 28 - 13, at.y + 15);
          return WaitForPopup(before, 1500ms);
        },
        10s);
    ASSERT_TRUE(opened) << "no main menu";
    std::string keys;
    for (int i = 0; i < item; ++i) {
      keys += " Down";
    }
    Shell("xdotool key" + keys + " Return");
  }

  // Opens the skin menu from its caption button (left of the menu, minimise
  // and close buttons) and picks the item `itemsDown` below the first.
  void ChooseSkin(int itemsDown) {
    const Geometry at = WindowGeometry(m_window);
    const std::string before = MappedBoardWindows();
    ClickAt(at.x + 683 - 4 - 3 * 28 - 13, at.y + 15);
    ASSERT_TRUE(WaitForPopup(before)) << "no skin menu";
    std::string keys;
    for (int i = 0; i < itemsDown; ++i) {
      keys += " Down";
    }
    Shell("xdotool key" + keys + " Return");
  }

  void MarkAudio() { m_mark = FileSize(m_run.audioFile()); }

  // Audio written since the mark, once `milliseconds` of it exist.
  std::vector<float> AudioSinceMark(int milliseconds) {
    const std::size_t wanted = m_mark + static_cast<std::size_t>(milliseconds) * kRate / 1000 * 8;
    WaitFor([&] { return FileSize(m_run.audioFile()) >= wanted; }, 10s);
    auto samples = ReadAudio(m_run.audioFile(), m_mark);
    samples.resize(std::min(samples.size(), (wanted - m_mark) / sizeof(float)));
    return samples;
  }

  // Waits until the board plays something after the mark.
  bool AwaitSound(std::chrono::milliseconds timeout = 5s) const {
    return WaitFor([this] { return test::FirstSound(ReadAudio(m_run.audioFile(), m_mark)) >= 0; }, timeout);
  }

  // True when the output after the mark falls silent within `within` of audio
  // and stays silent for `lasting`. Counted in audio written, not in wall
  // time, and returned as soon as it is known: a slow machine is judged by
  // what the board played, and a sound that runs on past `within` fails.
  ::testing::AssertionResult FallsSilent(std::chrono::milliseconds within,
                                         std::chrono::milliseconds lasting = 200ms) const {
    const auto samples = [](std::chrono::milliseconds span) {
      return static_cast<std::size_t>(span.count()) * kRate / 1000 * 2;
    };
    enum class Verdict { Open, Silent, SoundingOn } verdict = Verdict::Open;
    std::size_t runStart = 0;
    WaitFor(
        [&] {
          const auto out = ReadAudio(m_run.audioFile(), m_mark);
          std::size_t run = 0;
          for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] != 0.0f) {
              run = 0;
              if (i >= samples(within)) {
                verdict = Verdict::SoundingOn;
                return true;
              }
            } else if (++run == 1) {
              runStart = i;
            }
            if (run >= samples(lasting)) {
              verdict = Verdict::Silent;
              return true;
            }
          }
          return false;
        },
        within + lasting + 10s);
    if (verdict == Verdict::Silent) {
      return ::testing::AssertionSuccess() << "silent from sample " << runStart;
    }
    return ::testing::AssertionFailure()
           << (verdict == Verdict::SoundingOn ? "still sounding after " : "no output for ") << within.count()
           << " ms";
  }

  // Presses 停止播放 and waits until the output has gone quiet, so that a mark
  // taken next sees nothing of the sound before.
  void StopSound() {
    MarkAudio();
    Click("停止播放");
    EXPECT_TRUE(FallsSilent(5s, 30ms));
  }

  // Closes a skinned message box with its default button.
  static void Dismiss(unsigned long box) {
    const Geometry at = WindowGeometry(box);
    Shell("xdotool mousemove " + std::to_string(at.x + at.width / 2) + " " +
          std::to_string(at.y + at.height / 2) + " key Return");
    WaitFor([box] { return !WindowMapped(box); }, 3s);
  }

  // True when the file's samples, scaled by `gain`, appear in `out`.
  static ::testing::AssertionResult Plays(const std::vector<float>& out, const std::vector<float>& file,
                                          float gain = 1.0f) {
    const long at = test::FirstSound(out);
    if (at < 0) {
      return ::testing::AssertionFailure() << "silence";
    }
    // A file that begins with silence is heard from its first sound.
    const std::size_t from = static_cast<std::size_t>(std::max(0L, test::FirstSound(file)));
    // Past the first period, whatever the volume did at the very start.
    const std::size_t skip = 2048;
    for (std::size_t i = 0; i < 2000; ++i) {
      const std::size_t o = static_cast<std::size_t>(at) + skip + i;
      if (o >= out.size()) {
        return ::testing::AssertionFailure() << "too short";
      }
      if (std::fabs(out[o] - file[from + skip + i] * gain) > 1e-5f) {
        return ::testing::AssertionFailure()
               << "sample " << i << ": " << out[o] << " vs " << file[from + skip + i] * gain;
      }
    }
    return ::testing::AssertionSuccess();
  }

  RunFolder m_run;
  std::unique_ptr<Process> m_tray;
  std::unique_ptr<Process> m_board;
  std::unique_ptr<Process> m_second;
  unsigned long m_window = 0;
  std::size_t m_mark = 0;
};

}  // namespace tavrik::e2e
