// The command line against the running board: `play`, `stop`, `volume`,
// `status`, `show` and `hide` from the small command `tavrik` that lies
// beside the board, as a host or a deck runs it, and what they make the board
// do (its sound read back from the disk driver, its window), their exit
// status and their one-line reasons; the command alone becoming the board;
// and a second start that brings a board hidden in the tray to the front.
#include "tests/e2e/board_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrik::e2e {
namespace {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class CommandLineTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    if (!IsSkipped()) {
      m_run.PlaceCommand(TAVRIK_COMMAND);
    }
  }

  // The command beside the board run with `arguments`, as `tavrik play 3`
  // is typed.
  CommandResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(m_run.command(), arguments);
  }

  CommandResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& a : argv) {
      args.push_back(a.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (const auto& [name, value] : m_run.Environment()) {
      envText.push_back(name + "=" + value);
    }
    std::vector<char*> envs;
    for (auto& e : envText) {
      envs.push_back(e.data());
    }
    envs.push_back(nullptr);
    const std::string out = m_run.File("command.out");
    const std::string err = m_run.File("command.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    CommandResult result;
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      return result;
    }
    result.status = WEXITSTATUS(status);
    result.out = ReadWhole(out);
    result.err = ReadWhole(err);
    return result;
  }

  // Runs a command that must succeed.
  std::string Ask(const std::vector<std::string>& arguments) {
    const CommandResult result = Run(arguments);
    EXPECT_EQ(result.status, 0) << arguments[0] << ": " << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  bool Centred() const {
    const std::string screen = Shell("xdotool getdisplaygeometry");
    const int width = std::stoi(screen.substr(0, screen.find(' ')));
    const int height = std::stoi(screen.substr(screen.find(' ') + 1));
    const Geometry g = WindowGeometry(m_window);
    return g.x == (width - 683) / 2 && g.y == (height - 427) / 2;
  }
};

TEST_F(CommandLineTest, PlayStopAndVolumeReachTheEngineAndStatusTellsWhatPlays) {
  const auto tone = Assign(3, "tone.wav", 11, 10);  // long enough never to end by itself here
  WriteSetting(m_run.File("data/标题.ini"), "配置", "3", "掌声");
  StartBoard();

  // The mark is taken before the command starts: what the board played
  // meanwhile, however long the start took, is in the read-back.
  MarkAudio();
  EXPECT_EQ(Ask({"play", "3"}), "");
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone));
  const std::string playing = Ask({"status", "--json"});
  EXPECT_NE(playing.find("\"playing\":{\"slot\":3,\"title\":\"掌声\",\"file\":\"" +
                         m_run.File("mp3/tone.wav") + "\"}"),
            std::string::npos)
      << playing;
  EXPECT_NE(playing.find("\"volume\":100"), std::string::npos) << playing;
  EXPECT_NE(playing.find("\"page\":1,\"pageCaption\":\"常用音效\""), std::string::npos) << playing;
  EXPECT_NE(
      Ask({"status"}).find("playing: slot 3 \"掌声\" " + m_run.File("mp3/tone.wav") + "\nvolume: 100\n"),
      std::string::npos);

  MarkAudio();
  EXPECT_EQ(Ask({"stop"}), "");
  EXPECT_TRUE(FallsSilent(3s, 30ms));
  EXPECT_NE(Ask({"status", "--json"}).find("{\"playing\":null,"), std::string::npos);

  // The volume moves the slider, and the next sound plays at it.
  EXPECT_EQ(Ask({"volume", "50"}), "");
  EXPECT_NE(Ask({"status", "--json"}).find("\"volume\":50,"), std::string::npos);
  MarkAudio();
  Ask({"play", "3"});
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone, 0.5f));
  // And a click plays the same slot the same way: one road for both.
  StopSound();
  MarkAudio();
  Click(SlotButtonName(3));
  EXPECT_TRUE(Plays(AudioSinceMark(400), tone, 0.5f));
  StopSound();
}

TEST_F(CommandLineTest, FailuresEndWithTheirStatusAndOneLineReason) {
  const CommandResult none = Run({"status"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err.rfind("tavrik: no board is running (", 0), 0u) << none.err;
  EXPECT_EQ(none.err.find('\n'), none.err.size() - 1) << "one line";

  Assign(1, "tone.wav", 12, 10);
  StartBoard();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string reason;
  } cases[] = {
      {{"play", "61"}, 4, "tavrik: slot \"61\" is out of range (1 to 60)\n"},
      {{"play", "0"}, 4, "tavrik: slot \"0\" is out of range (1 to 60)\n"},
      {{"volume", "101"}, 4, "tavrik: volume \"101\" is out of range (1 to 100)\n"},
      {{"play", "x"}, 2, "tavrik: play: \"x\" is not a slot (1 to 60)\n"},
      {{"play"}, 2, "tavrik: play needs a slot number (1 to 60)\n"},
      {{"stop", "now"}, 2, "tavrik: stop: unexpected argument \"now\"\n"},
      {{"jump"}, 2, "tavrik: unknown command \"jump\" (play N, stop, volume V, status, show, hide)\n"},
      {{"play", "45"}, 5, "tavrik: slot 45 is empty\n"},
  };
  MarkAudio();
  Ask({"play", "1"});
  ASSERT_TRUE(AwaitSound());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    const CommandResult result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.reason);
    EXPECT_EQ(result.out, "");
  }
  // The empty slot was pressed as a click presses it: the sound stopped.
  EXPECT_NE(Ask({"status", "--json"}).find("{\"playing\":null,"), std::string::npos);
  EXPECT_TRUE(m_board->Running());
}

TEST_F(CommandLineTest, ASecondStartAndShowBringTheBoardBackFromTheTray) {
  StartTray();
  StartBoard();
  Shell("xdotool windowmove --sync " + std::to_string(m_window) + " 40 30");
  RequestClose(m_window);  // into the tray
  ASSERT_TRUE(WaitFor([this] { return !WindowMapped(m_window); }, 5s)) << "the board did not hide";

  // Started as the launcher starts it: the command, which becomes the board.
  m_second = std::make_unique<Process>(std::vector<std::string>{m_run.command()}, m_run.Environment());
  const unsigned long box = FindWindow("^提示：$", 10s);
  ASSERT_NE(box, 0u) << "no message from the second start";
  EXPECT_TRUE(WaitFor([this] { return WindowMapped(m_window); }, 5s)) << "the board stayed in the tray";
  EXPECT_TRUE(WaitFor([this] { return Centred(); }, 2s)) << "not centred";
  Dismiss(box);
  EXPECT_EQ(m_second->WaitForExit(5s), 0);
  EXPECT_TRUE(m_board->Running());

  // `hide` and `show` do the same from the command line.
  Shell("xdotool windowmove --sync " + std::to_string(m_window) + " 40 30");
  EXPECT_EQ(Ask({"hide"}), "");
  EXPECT_TRUE(WaitFor([this] { return !WindowMapped(m_window); }, 5s)) << "hide left the board shown";
  EXPECT_EQ(Ask({"show"}), "");
  EXPECT_TRUE(WaitFor([this] { return WindowMapped(m_window); }, 5s)) << "show left the board hidden";
  EXPECT_TRUE(WaitFor([this] { return Centred(); }, 2s)) << "not centred";
}

// The slot menu's third item puts the command that plays the slot on the
// clipboard, and pasted into a shell it plays that slot.
TEST_F(CommandLineTest, TheSlotMenuCopiesTheCommandThatPlaysTheSlot) {
  const auto tone = Assign(25, "tone.wav", 13, 10);
  StartBoard();
  ChoosePage(2);
  const std::string before = MappedBoardWindows();
  Click(SlotButtonName(25), 3);
  ASSERT_TRUE(WaitForPopup(before)) << "no slot menu";
  Shell("xdotool key Down Down Down Return");  // 自定义音效, 设置快捷键, 复制命令
  std::string pasted;
  EXPECT_TRUE(WaitFor(
      [&] {
        pasted = Shell(std::string("'") + TAVRIK_X11_CLIPBOARD + "' 2>/dev/null");
        return !pasted.empty();
      },
      5s));
  EXPECT_EQ(pasted, "tavrik play 25");

  // The copied words, given to the command, play slot 25.
  MarkAudio();
  Ask({pasted.substr(std::string("tavrik ").size(), 4), pasted.substr(std::string("tavrik play ").size())});
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone));
  StopSound();
}

// The launcher and hosts start `tavrik`: with no command it becomes the board
// beside it, in the same process and with its arguments (here Qt's own
// platform option, the only way this board reaches the display), and the
// command, though its own file is named otherwise, then reaches that
// board's socket. The board's executable still answers a command itself.
TEST_F(CommandLineTest, TheCommandAloneBecomesTheBoardBesideItWithItsArguments) {
  auto environment = m_run.Environment();
  environment["QT_QPA_PLATFORM"] = "offscreen";
  m_board =
      std::make_unique<Process>(std::vector<std::string>{m_run.command(), "-platform", "xcb"}, environment);
  m_window = FindWindow(kTitle);
  ASSERT_NE(m_window, 0u) << "no board on the display";
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(m_board->pid()) + "/exe"),
            fs::canonical(m_run.executable()))
      << "the command's process became the board";
  EXPECT_NE(fs::path(m_run.command()).filename(), fs::path(m_run.executable()).filename());

  EXPECT_NE(Ask({"status"}).find("\nvolume: 100\n"), std::string::npos);
  const CommandResult itself = RunProgram(m_run.executable(), {"status", "--json"});
  EXPECT_EQ(itself.status, 0) << itself.err;
  EXPECT_NE(itself.out.find("\"volume\":100"), std::string::npos) << itself.out;
  EXPECT_TRUE(m_board->Running());
}

// Without the board beside it, the command says where it looked and ends with
// a shell's status for a missing program; a command word still asks.
TEST_F(CommandLineTest, WithoutTheBoardBesideItTheCommandSaysSoAndEnds) {
  std::filesystem::remove(m_run.executable());
  const std::string reason =
      "tavrik: no board beside this command: " + m_run.executable() + ": No such file or directory\n";
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"-platform", "xcb"}}) {
    SCOPED_TRACE(arguments.size());
    const CommandResult alone = Run(arguments);
    EXPECT_EQ(alone.status, 127);
    EXPECT_EQ(alone.err, reason);
    EXPECT_EQ(alone.out, "");
  }
  EXPECT_EQ(Run({"status"}).status, 3);
}

}  // namespace
}  // namespace tavrik::e2e
