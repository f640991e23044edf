// The board on a real sound server: a headless PipeWire of the test's own
// (tests/support/sound_server.h) with null sinks standing in for the chat's
// microphone, the host's headphones and speakers, recorded with parec; and
// what a voice chat needs of the board, also on PulseAudio itself. The board
// runs on SDL's default choice of driver, as on a desktop.
#include "audio/voice_output.h"
#include "tests/e2e/board_fixture.h"
#include "tests/support/sound_server.h"
#include "ui/voice_output_description.h"

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace tavrik::e2e {
namespace {

using test::SoundServerKind;

constexpr const char* kMicrophone = "tavrik_board_mic";  // "Tavrik 麦克风" by its server name
constexpr const char* kOutput = "tavrik_board";          // "Tavrik"
constexpr int kRecordRate = 48000;

class VoiceTestBase : public BoardTest {
protected:
  static void TearDownTestSuite() {
    for (auto& [kind, server] : s_servers) {
      delete server;  // ends the server's processes by their ids
    }
    s_servers.clear();
    s_server = nullptr;
  }

  // The server of `kind`, started at its first test and shared by the rest.
  void SetUpOn(SoundServerKind kind) {
    BoardTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    test::SoundServer*& server = s_servers[kind];
    if (server == nullptr) {
      server = new test::SoundServer(
          test::MakeTempFolder(kind == SoundServerKind::PipeWire ? "sound-server" : "pulseaudio"), kind);
      s_ready[kind] = server->Start();
    }
    s_server = server;
    ASSERT_TRUE(s_ready[kind]) << "the headless sound server did not start: " << s_server->failure();
    InstallBoard();
  }

  static bool OnPipeWire() { return s_server->kind() == SoundServerKind::PipeWire; }

  void TearDown() override {
    s_server->HangPulse(false);  // a test that failed while it hung
    s_server->HangGraph(false);
    for (const pid_t pid : m_recorders) {
      test::EndProcess(pid);
    }
    BoardTest::TearDown();
    // What a test made on the shared server goes with it.
    for (const std::string& module : m_modules) {
      s_server->Run("pactl unload-module " + module);
    }
    s_server->Run(
        "pactl list short modules | grep -E 'tavrik_board' | cut -f1 | xargs -r -n1 pactl unload-module");
    std::remove(DropIn().c_str());
  }

  // Where the board tells pipewire-pulse to make its devices at every start.
  static std::string DropIn() {
    return s_server->config() + "/pipewire/pipewire-pulse.conf.d/tavrik-voice.conf";
  }

  // The server's index of the source `name` (a remade source gets a new one).
  static std::string SourceIndex(const std::string& name) {
    return s_server->Run("pactl list short sources | awk -v n=" + name + " '$2 == n {print $1}'");
  }

  // How many recording clients record from the source of index `index`.
  static int RecordersOn(const std::string& index) {
    return std::stoi("0" + s_server->Run("pactl list short source-outputs | cut -f2 | grep -cx " + index));
  }

  std::map<std::string, std::string> Environment() const {
    auto environment = m_run.Environment();
    environment.erase("SDL_AUDIODRIVER");                        // the board picks its driver itself
    environment["QT_LOGGING_RULES"] = "tavrik.audio.info=true";  // how each output was opened
    for (const auto& [name, value] : s_server->Environment()) {
      environment[name] = value;
    }
    return environment;
  }

  void StartBoardOnServer() {
    m_board = std::make_unique<Process>(std::vector<std::string>{m_run.executable()}, Environment());
    m_window = FindWindow(kTitle);
    ASSERT_NE(m_window, 0u) << "the board did not show; still running: " << m_board->Running()
                            << "; its log:\n"
                            << Shell("cat '" + m_run.File("data/tavrik.log") + "' 2>&1");
  }

  // A sink of the test's own, removed after it.
  void AddSink(const std::string& name, const std::string& description) {
    const std::string module = s_server->AddSink(name, description);
    ASSERT_FALSE(module.empty());
    m_modules.push_back(module);
  }

  void StoreVoice(std::string_view key, std::string_view value) {
    WriteSetting(m_run.File("data/配置.ini"), "语音输出", key, value);
  }

  std::string Record(const std::string& source) {
    const std::string file =
        m_run.File("record-" + source + "-" + std::to_string(m_recorders.size()) + ".raw");
    m_recorders.push_back(test::StartRecording(*s_server, source, file));
    // The recorder is linked once it writes; the null sink's silence counts.
    EXPECT_TRUE(WaitFor([&] { return FileSize(file) > 0; }, 5s)) << "no recording of " << source;
    return file;
  }

  // True once the recording holds the slot's tone (seed's frequency) well
  // above anything else, from `fromByte` on.
  static bool Hears(const std::string& file, int seed, std::size_t fromByte = 0,
                    std::chrono::milliseconds timeout = 5s) {
    return WaitFor(
        [&] {
          const auto samples = test::ReadRecording(file);
          const std::size_t from = fromByte / sizeof(float);
          const std::size_t span = kRecordRate / 10;
          for (std::size_t at = from; at + span <= samples.size(); at += span / 2) {
            if (test::ToneLevel(samples, at, span, 110.0 * (1 + seed % 8)) > 0.1) {
              return true;
            }
          }
          return false;
        },
        timeout);
  }

  // Presses `slot` over and over until a press is heard in the recording
  // `file` (`seed` names the slot's tone), at most for `timeout`: a press in
  // the moment the output changes may still go to the old device.
  bool APressIsHeard(const std::string& file, int slot, int seed, std::chrono::milliseconds timeout) {
    return WaitFor(
        [&] {
          const std::size_t mark = FileSize(file);
          Click(SlotButtonName(slot));
          return Hears(file, seed, mark, 1500ms);
        },
        timeout);
  }

  // "退出软件程序", the main menu's fifth item.
  static inline std::map<SoundServerKind, test::SoundServer*> s_servers;
  static inline std::map<SoundServerKind, bool> s_ready;
  static inline test::SoundServer* s_server = nullptr;  // this test's
  std::vector<std::string> m_modules;
  std::vector<pid_t> m_recorders;
};

// The board's own node, its links and its drop-in: PipeWire's.
class VoiceTest : public VoiceTestBase {
protected:
  void SetUp() override { SetUpOn(SoundServerKind::PipeWire); }

  // Where the board's node sends its ports, sorted; empty while it rests.
  static std::string NodeLinks() {
    return s_server->Run("pw-link -l -o | grep -A2 '^tavrik_player:' | grep -- '|->' | sort");
  }
  static constexpr const char* kLinkedToOutput =
      "  |-> tavrik_board:playback_FL\n  |-> tavrik_board:playback_FR";

  // The board started with "虚拟麦克风" checked and slot 4 assigned; back
  // once its node has linked and then, with nothing playing, let go.
  void StartAndLetRest() {
    StoreVoice("虚拟麦克风", "1");
    Assign(4, "tone4.wav", 4);
    StartBoardOnServer();
    ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
    ASSERT_TRUE(WaitFor([] { return !NodeLinks().empty(); }, 5s)) << "the board never linked its node";
    ASSERT_TRUE(WaitFor([] { return NodeLinks().empty(); }, 10s)) << "the board still holds the graph:\n"
                                                                  << NodeLinks();
  }
};

// What a voice chat needs of the board, on either server.
class VoiceOnEitherServerTest : public VoiceTestBase, public ::testing::WithParamInterface<SoundServerKind> {
protected:
  void SetUp() override { SetUpOn(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(, VoiceOnEitherServerTest,
                         ::testing::Values(SoundServerKind::PipeWire, SoundServerKind::PulseAudio),
                         [](const ::testing::TestParamInfo<SoundServerKind>& param) {
                           return param.param == SoundServerKind::PipeWire ? "PipeWire" : "PulseAudio";
                         });

// Space on the window's first control checks "虚拟麦克风": exactly one output
// and one microphone appear, a press is heard in the microphone, and Space
// again removes both, and on PipeWire the drop-in that makes them at the
// server's start. The choice is stored. The board plays through its own node
// on PipeWire and through SDL's pulseaudio driver on PulseAudio.
TEST_P(VoiceOnEitherServerTest, CheckingTheBoxMakesOneMicrophoneThatHearsThePressAndUncheckingRemovesIt) {
  Assign(1, "tone1.wav", 1);
  StartBoardOnServer();
  const unsigned long window = OpenVoiceOutput();
  ASSERT_NE(window, 0u) << "no window 输出设置";
  Shell("xdotool key space");
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  EXPECT_EQ(s_server->CountSinks(kOutput), 1);
  EXPECT_EQ(ReadSetting(m_run.File("data/配置.ini"), "语音输出", "虚拟麦克风"), "1");
  EXPECT_EQ(s_server->Run("pactl list sources | grep -c 'Description: Tavrik 麦克风'"), "1");
  // PulseAudio reads no drop-in of the user's: the board makes them again
  // when the server comes back without them.
  EXPECT_EQ(std::filesystem::exists(DropIn()), OnPipeWire())
      << "the server would not make the microphone at its next start";

  const std::string recording = Record(kMicrophone);
  Click(SlotButtonName(1));
  EXPECT_TRUE(Hears(recording, 1)) << "the press is not heard in the virtual microphone";
  const std::string log = Shell("cat '" + m_run.File("data/tavrik.log") + "'");
  EXPECT_NE(log.find(OnPipeWire() ? "(Tavrik) opened through the board's own PipeWire node"
                                  : "(Tavrik) opened through SDL's pulseaudio driver"),
            std::string::npos)
      << log;

  Shell("xdotool windowfocus --sync " + std::to_string(window) + " && xdotool key space");
  EXPECT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 0; }, 5s));
  EXPECT_EQ(s_server->CountSinks(kOutput), 0);
  // Stored once the server has answered that they are gone.
  EXPECT_TRUE(
      WaitFor([&] { return ReadSetting(m_run.File("data/配置.ini"), "语音输出", "虚拟麦克风") == "0"; }, 5s));
  EXPECT_FALSE(std::filesystem::exists(DropIn()))
      << "unchecked, the server still makes the microphone at its start";
  EXPECT_TRUE(m_board->Running());
}

// "虚拟麦克风" checked while the sound server hangs: the board answers all the
// while (a request on its socket, carried out by the interface thread, is
// answered within the second its client waits, where each of the server's
// calls is given two), and once the server's time is up it says that the
// microphone could not be made, stores nothing and leaves the box unchecked.
TEST_F(VoiceTest, CheckingTheBoxWhileTheServerHangsNeverHoldsTheBoard) {
  StartBoardOnServer();
  const unsigned long window = OpenVoiceOutput();
  ASSERT_NE(window, 0u) << "no window 输出设置";
  s_server->HangPulse(true);
  Shell("xdotool key space");
  EXPECT_EQ(s_server->Run("timeout 1 '" + m_run.executable() + "' status >/dev/null 2>&1; echo $?"), "0")
      << "the board did not answer while the server hung";
  EXPECT_TRUE(
      WaitFor([] { return Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l") == "1"; }, 10s))
      << "a microphone that could not be made was not told";
  s_server->HangPulse(false);
  EXPECT_NE(ReadSetting(m_run.File("data/配置.ini"), "语音输出", "虚拟麦克风"), "1");
  EXPECT_EQ(s_server->CountSources(kMicrophone), 0);
  EXPECT_TRUE(m_board->Running());
}

// Another device chosen from the list while PipeWire itself hangs: its
// output opens on the library's own thread, waiting there for the server,
// and the board answers all the while (a request on its socket, carried out
// by the interface thread, is answered within the second its client waits;
// the node's round trips are given two seconds each, and SDL's open waits
// for as long as the server does). Once the server goes on, the device
// chosen plays the next press, and the choice is stored.
TEST_F(VoiceTest, ChoosingADeviceWhileTheServerHangsNeverHoldsTheBoard) {
  AddSink("speakers", "Speakers");
  s_server->Run("pactl set-default-sink speakers");
  AddSink("chat", "Chat");
  Assign(1, "tone5.wav", 5);
  // Its place in the board's list, which lists the sinks in the order they
  // were made; the list starts on its first entry.
  const int chatNumber = std::stoi(
      "0" +
      s_server->Run("pactl list short sinks | cut -f2 | grep -v auto_null | grep -nx chat | cut -d: -f1"));
  ASSERT_GT(chatNumber, 1);
  StartBoardOnServer();
  const std::string onSpeakers = Record("speakers.monitor");
  const std::string onChat = Record("chat.monitor");
  ASSERT_TRUE(APressIsHeard(onSpeakers, 1, 5, 8s)) << "the default does not play";

  s_server->HangGraph(true);
  // The list's arrow opens it; the keys choose "Chat".
  const Point list = Centre(std::string(main_window::kDeviceList.name));
  const std::string before = MappedBoardWindows();
  ClickAt(list.x + 200 / 2 - 8, list.y);
  ASSERT_TRUE(WaitForPopup(before)) << "the device list did not open";
  Shell("xdotool key --delay 5 --repeat " + std::to_string(chatNumber - 1) + " Down");
  Shell("xdotool key Return");
  // Asked over and over while the keys are handled and the open waits (the
  // node's first round trip runs out after two seconds): each request is
  // answered within the second its client waits.
  int unanswered = 0;
  for (const auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;) {
    if (s_server->Run("timeout 1 '" + m_run.executable() + "' status >/dev/null 2>&1; echo $?") != "0") {
      ++unanswered;
    }
  }
  EXPECT_EQ(unanswered, 0) << "the board did not answer while the server hung";
  s_server->HangGraph(false);

  const std::size_t mark = FileSize(onSpeakers);
  EXPECT_TRUE(APressIsHeard(onChat, 1, 5, 10s)) << "the device chosen does not play";
  EXPECT_FALSE(Hears(onSpeakers, 5, mark, 500ms)) << "the default still plays beside it";
  EXPECT_EQ(ReadSetting(m_run.File("data/配置.ini"), "设置", "通道"), std::to_string(chatNumber));
  EXPECT_TRUE(m_board->Running());
}

// With a monitor stored, every press plays in the microphone and on the
// monitor (the host's headphones) too, and nowhere else: not on the system's
// default sink. Both play from the board's own nodes in the graph, each
// linked to its sink's two ports only.
TEST_F(VoiceTest, APressPlaysInTheMicrophoneAndOnTheMonitor) {
  AddSink("headphones", "Headphones");
  AddSink("speakers", "Speakers");
  s_server->Run("pactl set-default-sink speakers");
  StoreVoice("虚拟麦克风", "1");
  StoreVoice("监听设备", "Headphones");
  Assign(2, "tone2.wav", 2);
  auto environment = Environment();
  environment["QT_LOGGING_RULES"] = "tavrik.audio.info=true";
  m_board = std::make_unique<Process>(std::vector<std::string>{m_run.executable()}, environment);
  m_window = FindWindow(kTitle);
  ASSERT_NE(m_window, 0u) << "the board did not show";
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  const std::string chat = Record(kMicrophone);
  const std::string host = Record("headphones.monitor");
  const std::string speakers = Record("speakers.monitor");
  Click(SlotButtonName(2));
  EXPECT_TRUE(Hears(chat, 2)) << "not in the virtual microphone";
  EXPECT_TRUE(Hears(host, 2)) << "not on the monitor";
  EXPECT_FALSE(Hears(speakers, 2, 0, 1s)) << "on the default sink as well";

  const std::string log = Shell("cat '" + m_run.File("data/tavrik.log") + "'");
  EXPECT_NE(log.find("(Tavrik) opened through the board's own PipeWire node"), std::string::npos) << log;
  EXPECT_NE(log.find("monitor device (Headphones) opened through the board's own PipeWire node"),
            std::string::npos)
      << log;
  // Each node's two ports, each to one port of its sink.
  EXPECT_EQ(NodeLinks(),
            "  |-> headphones:playback_FL\n  |-> headphones:playback_FR\n" + std::string(kLinkedToOutput))
      << s_server->Run("pw-link -l -o");
}

// A data folder that refuses the choice (配置.ini turned into a folder while
// the board runs): the microphone is made all the same, for this run, and a
// message says the choice was not saved.
TEST_F(VoiceTest, AChoiceTheDataFolderRefusesIsMadeAndTold) {
  StartBoardOnServer();
  const unsigned long window = OpenVoiceOutput();
  ASSERT_NE(window, 0u) << "no window 输出设置";
  const std::string config = m_run.File("data/配置.ini");
  Shell("rm -f '" + config + "' && mkdir '" + config + "'");
  Shell("xdotool key space");
  EXPECT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  const unsigned long box = FindWindow("^信息：$", 5s);
  ASSERT_NE(box, 0u) << "the refused choice was not told";
  Dismiss(box);
  EXPECT_FALSE(WindowMapped(box));
  EXPECT_TRUE(m_board->Running());
}

// "混入我的麦克风": the host's microphone (a sink of the test's, offered as the
// default source) is heard in the virtual microphone.
TEST_P(VoiceOnEitherServerTest, TheUsersMicrophoneIsMixedIn) {
  AddSink("voice", "Voice");
  const std::string microphone = s_server->AddMicrophone("host_mic", "voice");
  ASSERT_FALSE(microphone.empty());
  m_modules.push_back(microphone);
  s_server->Run("pactl set-default-source host_mic");
  StoreVoice("虚拟麦克风", "1");
  StoreVoice("混入我的麦克风", "1");
  StartBoardOnServer();
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  const std::string chat = Record(kMicrophone);
  const std::string voice = m_run.File("mp3/voice.wav");
  ASSERT_TRUE(test::WriteToneFile(voice, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRecordRate * 3, 5, kRecordRate));
  const pid_t speaking = s_server->Spawn("paplay --device=voice '" + voice + "'");
  EXPECT_TRUE(Hears(chat, 5)) << "the host's microphone is not heard";
  test::EndProcess(speaking);
  if (!OnPipeWire()) {
    return;
  }
  // The mix lives in the server, like the microphone, and is made at its
  // start too.
  std::ifstream dropIn(DropIn());
  const std::string text((std::istreambuf_iterator<char>(dropIn)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("module-loopback source=host_mic sink=tavrik_board"), std::string::npos) << text;
}

// A board that ends, or is killed without warning (a crash), leaves its
// devices on the server, and a chat that records from the microphone keeps
// recording from it, untouched. The next start adopts them (the same source, one of each)
// and its next press is heard by that recording, not on the system's
// default sink beside them.
TEST_P(VoiceOnEitherServerTest, AfterTheBoardEndsOrIsKilledItsMicrophoneIsAdoptedAndTheChatKeepsHearingIt) {
  AddSink("speakers", "Speakers");
  s_server->Run("pactl set-default-sink speakers");
  StoreVoice("虚拟麦克风", "1");
  StartBoardOnServer();
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  const std::string index = SourceIndex(kMicrophone);
  const std::string chat = Record(kMicrophone);
  const std::string speakers = Record("speakers.monitor");
  ASSERT_EQ(RecordersOn(index), 1);

  // Ended from its menu ("退出软件程序"), then killed, each followed by a start.
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended from its menu");
    if (killed) {
      kill(m_board->pid(), SIGKILL);
    } else {
      ChooseFromMainMenu(5);  // 退出软件程序
    }
    EXPECT_NE(m_board->WaitForExit(5s), -1000) << "the board did not end";
    EXPECT_EQ(s_server->CountSources(kMicrophone), 1) << "the server's modules outlive the board";
    Assign(1, "tone3.wav", 3);
    StartBoardOnServer();
    // Not a wait for a condition: a second set, or a remade one, would
    // have shown by now.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(s_server->CountSources(kMicrophone), 1);
    EXPECT_EQ(s_server->CountSinks(kOutput), 1);
    EXPECT_EQ(SourceIndex(kMicrophone), index) << "the microphone was made again";
    const std::size_t mark = FileSize(chat);
    const std::size_t markSpeakers = FileSize(speakers);
    Click(SlotButtonName(1));
    EXPECT_TRUE(Hears(chat, 3, mark)) << "the recording made before the kill does not hear the press";
    EXPECT_FALSE(Hears(speakers, 3, markSpeakers, 1s)) << "the press plays on the default sink";
    EXPECT_EQ(RecordersOn(index), 1) << "the recording was moved off the microphone";
  }
}

// The sound server ends and starts again (as a restart of the user's sound
// service does) while the board runs with "虚拟麦克风" checked: the microphone
// is there again (PipeWire makes it from the board's drop-in; for
// PulseAudio, which reads none, the board makes it), the board reconnects by
// itself, says once that the server went, and the next press after the
// server is back is heard in the microphone, not on the default sink.
TEST_P(VoiceOnEitherServerTest, AfterTheServerRestartsAPressIsHeardInTheMicrophoneAgain) {
  StoreVoice("虚拟麦克风", "1");
  Assign(1, "tone4.wav", 4);
  auto environment = Environment();
  environment["QT_LOGGING_RULES"] = "tavrik.audio.info=true";
  m_board = std::make_unique<Process>(std::vector<std::string>{m_run.executable()}, environment);
  m_window = FindWindow(kTitle);
  ASSERT_NE(m_window, 0u) << "the board did not show";
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  ASSERT_EQ(std::filesystem::exists(DropIn()), OnPipeWire());
  // The board opens its output on a thread of its own, after its window
  // shows: the server restarts under an output that plays, not under one
  // that is still being opened (which sees no loss to tell).
  ASSERT_TRUE(WaitFor(
      [&] {
        return Shell("cat '" + m_run.File("data/tavrik.log") + "'").find(" opened through ") !=
               std::string::npos;
      },
      10s))
      << "the board's output did not open";

  ASSERT_TRUE(s_server->Restart()) << s_server->failure();
  m_modules.clear();  // went with the server
  AddSink("speakers", "Speakers");
  s_server->Run("pactl set-default-sink speakers");
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s))
      << "the microphone was not made again";
  EXPECT_EQ(s_server->CountSinks(kOutput), 1);
  // The message is modal: it goes before the board is pressed again.
  const auto messages = [] { return Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l"); };
  EXPECT_TRUE(WaitFor([&] { return messages() == "1"; }, 5s)) << "the server's going was not told";
  EXPECT_TRUE(WaitFor(
      [&] {
        Shell("xdotool search --onlyvisible --name '^信息：$' windowfocus --sync && xdotool key Escape");
        return messages() == "0";
      },
      5s));
  const std::string chat = Record(kMicrophone);
  const std::string speakers = Record("speakers.monitor");
  EXPECT_TRUE(APressIsHeard(chat, 1, 4, 20s))
      << "no press is heard in the microphone after the restart; the graph's links:\n"
      << s_server->Run("pw-link -l") << "\nthe board's log:\n"
      << Shell("cat '" + m_run.File("data/tavrik.log") + "'");
  const std::size_t mark = FileSize(speakers);
  const std::size_t markChat = FileSize(chat);
  Click(SlotButtonName(1));
  EXPECT_TRUE(Hears(chat, 4, markChat));
  EXPECT_FALSE(Hears(speakers, 4, mark, 1s)) << "the press plays on the default sink as well";
  // Not a wait for a condition: a second message would have shown by now.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(messages(), "0");
  const std::string log = Shell("cat '" + m_run.File("data/tavrik.log") + "'");
  EXPECT_NE(log.find("the sound server answers again"), std::string::npos) << log;
  EXPECT_EQ(s_server->CountSources(kMicrophone), 1);
  EXPECT_TRUE(m_board->Running());
}

// A patchbay removes the board's link to "Tavrik": the board makes its
// output again, and the next press is heard in the microphone, unsaid.
TEST_F(VoiceTest, ARemovedLinkIsMadeAgain) {
  StoreVoice("虚拟麦克风", "1");
  Assign(1, "tone5.wav", 5);
  StartBoardOnServer();
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  ASSERT_TRUE(WaitFor([] { return NodeLinks() == kLinkedToOutput; }, 5s)) << NodeLinks();
  const std::string chat = Record(kMicrophone);
  s_server->Run("pw-link -d tavrik_player:output_FL tavrik_board:playback_FL");
  s_server->Run("pw-link -d tavrik_player:output_FR tavrik_board:playback_FR");
  EXPECT_TRUE(APressIsHeard(chat, 1, 5, 8s)) << "the board stays unlinked";
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l"), "0");
}

// "延迟自测" plays clicks into "Tavrik" and hears them in "Tavrik 麦克风": most
// of the 20 are heard, and the median is a plausible trigger-to-microphone
// time on this server (a few periods, far below a spawned player's).
TEST_F(VoiceTest, TheSelfTestHearsItsClicksInTheMicrophone) {
  StoreVoice("虚拟麦克风", "1");
  auto environment = Environment();
  environment["QT_LOGGING_RULES"] = "tavrik.audio.info=true";
  m_board = std::make_unique<Process>(std::vector<std::string>{m_run.executable()}, environment);
  m_window = FindWindow(kTitle);
  ASSERT_NE(m_window, 0u) << "the board did not show";
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  ASSERT_NE(OpenVoiceOutput(), 0u) << "no window 输出设置";
  // From "虚拟麦克风", which has the focus, to the button.
  const std::string before = MappedBoardWindows();
  Shell("xdotool key Tab Tab Tab space");
  const std::string log = m_run.File("data/tavrik.log");
  const auto finished = [&] { return !Shell("grep -o 'latency self-test: .*' '" + log + "'").empty(); };
  // The board answers while it measures (20 clicks take over 2.4 s): the
  // monitor list, one step back, opens its list at once.
  Shell("xdotool key shift+Tab F4");
  EXPECT_TRUE(WaitForPopup(before, 1500ms)) << "the board does not answer during the self-test";
  EXPECT_FALSE(finished()) << "the list opened only once the self-test was over";
  Shell("xdotool key Escape");
  std::string line;
  ASSERT_TRUE(WaitFor(
      [&] {
        line = Shell("grep -o 'latency self-test: .*' '" + log + "' | tail -n1");
        return !line.empty();
      },
      30s))
      << "the self-test did not finish";
  int heard = 0;
  int of = 0;
  double median = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "latency self-test: %d of %d clicks heard, median %lf ms", &heard, &of,
                        &median),
            3)
      << line;
  EXPECT_EQ(of, 20);
  EXPECT_GE(heard, 15) << line;
  EXPECT_GT(median, 0.0) << line;
  EXPECT_LT(median, 100.0) << line;
  // The window shows that median, with the spread (and the period, where the
  // label has room).
  char shownMedian[16];
  std::snprintf(shownMedian, sizeof shownMedian, "%.1f", median);
  const std::string shown = Shell("grep -o 'latency self-test shows: .*' '" + log + "' | tail -n1");
  EXPECT_EQ(shown.rfind("latency self-test shows: " + std::string(shownMedian), 0), 0u) << shown;
  EXPECT_NE(shown.find("–"), std::string::npos) << "no spread shown: " << shown;
}

// With nothing playing, the board lets go of the graph after a few seconds:
// its node has no links, and "Tavrik", with no one recording, stops running
// (the speakers beside it are the default). A press then is heard in the
// microphone, and the node is linked to "Tavrik" again.
TEST_F(VoiceTest, AfterARestThePressIsHeardInTheMicrophone) {
  AddSink("speakers", "Speakers");
  s_server->Run("pactl set-default-sink speakers");
  ASSERT_NO_FATAL_FAILURE(StartAndLetRest());
  const auto state = [] {
    return s_server->Run("pactl list short sinks | awk -v n=" + std::string(kOutput) +
                         " '$2 == n {print $NF}'");
  };
  EXPECT_TRUE(WaitFor([&] { return state() != "RUNNING"; }, 10s)) << "\"Tavrik\" still runs: " << state();
  const std::string chat = Record(kMicrophone);
  Click(SlotButtonName(4));
  EXPECT_TRUE(Hears(chat, 4)) << "the first press after the rest is not in the microphone";
  EXPECT_EQ(NodeLinks(), kLinkedToOutput);
}

// A chat that records "Tavrik 麦克风" keeps the graph running at its own long
// period; the board, resting, joins it as soon as the chat starts (its links
// come back without a press), holds its links through any rest while the
// chat records, so that a press never waits for the chat's cycle to end,
// and lets go again once the chat stops. A passive recorder, which never
// keeps a graph running, does not count.
TEST_F(VoiceTest, WhileAChatRecordsTheMicrophoneTheBoardStaysLinked) {
  ASSERT_NO_FATAL_FAILURE(StartAndLetRest());
  const auto links = NodeLinks;
  const std::string linked = kLinkedToOutput;

  const pid_t passive = s_server->Spawn("pw-record -P '{ node.passive = true }' --target " +
                                        std::string(kMicrophone) + " '" + m_run.File("passive.wav") + "'");
  // Not a wait for a condition: the board would have linked by now.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(links(), "") << "a passive recorder woke the board";
  test::EndProcess(passive);

  const std::string chat = Record(kMicrophone);
  EXPECT_TRUE(WaitFor([&] { return links() == linked; }, 5s))
      << "the board stays out of the chat's graph: " << links();
  // Not a wait for a condition: past the rest (3 s) and the next look.
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(links(), linked) << "the board let go while the chat records";
  const std::size_t mark = FileSize(chat);
  Click(SlotButtonName(4));
  EXPECT_TRUE(Hears(chat, 4, mark)) << "the press is not in the microphone";

  test::EndProcess(m_recorders.back());
  m_recorders.pop_back();
  EXPECT_TRUE(WaitFor([&] { return links().empty(); }, 10s)) << "the board holds the graph after the chat";
}

// A stored hotkey plays into the virtual microphone as a click does.
TEST_F(VoiceTest, TheHotkeyPlaysIntoTheVirtualMicrophone) {
  StoreVoice("虚拟麦克风", "1");
  const std::string hotkeys = m_run.File("data/热键.ini");
  WriteSetting(hotkeys, "状态键", "6", "1");  // Ctrl
  WriteSetting(hotkeys, "配置", "6", "119");  // F8
  Assign(7, "tone7.wav", 7);
  StartBoardOnServer();
  ASSERT_TRUE(WaitFor([] { return s_server->CountSources(kMicrophone) == 1; }, 5s));
  const std::string recording = Record(kMicrophone);
  Shell("xdotool key ctrl+F8");
  EXPECT_TRUE(Hears(recording, 7)) << "the hotkey's sound is not in the virtual microphone";
}

// On the system's default output, the board follows the default when the
// host switches it (headphones plugged in), as any player does, and without
// a message: the next press is heard on the new default.
TEST_F(VoiceTest, OnTheDefaultOutputAPressFollowsTheDefaultSink) {
  AddSink("speakers", "Speakers");
  AddSink("headphones", "Headphones");
  s_server->Run("pactl set-default-sink speakers");
  Assign(1, "tone3.wav", 3);
  StartBoardOnServer();
  const std::string onSpeakers = Record("speakers.monitor");
  Click(SlotButtonName(1));
  ASSERT_TRUE(Hears(onSpeakers, 3)) << "the default does not play";

  s_server->Run("pactl set-default-sink headphones");
  const std::string onHeadphones = Record("headphones.monitor");
  EXPECT_TRUE(APressIsHeard(onHeadphones, 1, 3, 8s)) << "the press stays on the old default";
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l"), "0");
  EXPECT_TRUE(m_board->Running());
}

// The chosen output removed while it plays: the board stays up, says so
// once, and the next press is heard on the default device; when the device
// comes back, the board plays there again.
TEST_F(VoiceTest, ALostOutputFallsBackToTheDefaultAndIsTakenBackWhenItReturns) {
  AddSink("speakers", "Speakers");
  s_server->Run("pactl set-default-sink speakers");
  const std::string chat = s_server->AddSink("chat", "Chat");
  ASSERT_FALSE(chat.empty());
  Assign(1, "tone4.wav", 4);
  Assign(2, "tone6.wav", 6);
  // "Chat" stored as the chosen device: its place in the board's list, which
  // lists the sinks in the order they were made.
  const int chatNumber = std::stoi(
      "0" +
      s_server->Run("pactl list short sinks | cut -f2 | grep -v auto_null | grep -nx chat | cut -d: -f1"));
  ASSERT_GT(chatNumber, 0);
  WriteSetting(m_run.File("data/配置.ini"), "设置", "通道", std::to_string(chatNumber));
  StartBoardOnServer();
  const std::string onChat = Record("chat.monitor");
  Click(SlotButtonName(1));
  ASSERT_TRUE(Hears(onChat, 4)) << "the chosen device does not play";

  s_server->Run("pactl unload-module " + chat);
  const std::string onSpeakers = Record("speakers.monitor");
  // A press in the moment the device goes may go with it; the next ones are
  // heard on the default.
  EXPECT_TRUE(APressIsHeard(onSpeakers, 2, 6, 8s)) << "no press is heard on the default";
  EXPECT_TRUE(m_board->Running());
  // One message for the loss, however many presses.
  Click(SlotButtonName(2));
  Click(SlotButtonName(2));
  EXPECT_TRUE(
      WaitFor([] { return Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l") == "1"; }, 5s));
  // Not a wait for a condition: a second message would have shown by now
  // (the board looks at its output twice a second).
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l"), "1");

  // The message is modal: it goes before the board is pressed again.
  const auto messages = [] { return Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l"); };
  EXPECT_TRUE(WaitFor(
      [&] {
        // Two commands: chained, xdotool would send the release to the
        // message alone, and once Escape has closed it the key stays down.
        Shell("xdotool search --onlyvisible --name '^信息：$' windowfocus --sync && xdotool key Escape");
        return messages() == "0";
      },
      5s));
  m_modules.push_back(s_server->AddSink("chat", "Chat"));
  const std::string back = Record("chat.monitor");
  // Pressed until heard there: the board takes the device back at its next
  // look, after the server has listed it.
  EXPECT_TRUE(APressIsHeard(back, 1, 4, 20s)) << "the board did not go back to the returned device";
}

// The monitor's device removed while the board runs: the board says so once,
// plays on, and the monitor plays again once the device is back, as the
// message promised; nothing more is said.
TEST_F(VoiceTest, ALostMonitorIsToldOnceAndPlaysAgainWhenItReturns) {
  AddSink("speakers", "Speakers");
  s_server->Run("pactl set-default-sink speakers");
  const std::string headphones = s_server->AddSink("headphones", "Headphones");
  ASSERT_FALSE(headphones.empty());
  StoreVoice("监听设备", "Headphones");
  Assign(2, "tone2.wav", 2);
  StartBoardOnServer();
  const std::string host = Record("headphones.monitor");
  Click(SlotButtonName(2));
  ASSERT_TRUE(Hears(host, 2)) << "the monitor does not play";

  const auto messages = [] { return Shell("xdotool search --onlyvisible --name '^信息：$' | wc -l"); };
  s_server->Run("pactl unload-module " + headphones);
  EXPECT_TRUE(WaitFor([&] { return messages() == "1"; }, 5s)) << "the lost monitor was not told";
  const std::string onSpeakers = Record("speakers.monitor");
  EXPECT_TRUE(APressIsHeard(onSpeakers, 2, 2, 8s)) << "the board's own output stopped with the monitor";
  // Not a wait for a condition: a second message would have shown by now
  // (the board looks at its outputs twice a second).
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(messages(), "1");
  const std::string log = Shell("cat '" + m_run.File("data/tavrik.log") + "'");
  EXPECT_NE(log.find("monitor device Headphones was lost"), std::string::npos) << log;

  EXPECT_TRUE(WaitFor(
      [&] {
        Shell("xdotool search --onlyvisible --name '^信息：$' windowfocus --sync && xdotool key Escape");
        return messages() == "0";
      },
      5s));
  m_modules.push_back(s_server->AddSink("headphones", "Headphones"));
  const std::string back = Record("headphones.monitor");
  EXPECT_TRUE(APressIsHeard(back, 2, 2, 20s)) << "the monitor did not come back with its device";
  EXPECT_EQ(messages(), "0");
  EXPECT_TRUE(m_board->Running());
}

}  // namespace
}  // namespace tavrik::e2e
