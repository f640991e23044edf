// ./bench/onair: trigger to sound in the virtual microphone, on a headless
// PipeWire of its own. Four engines take turns, 200 triggers each: the
// board's engine at the period given (the board's own PipeWire node, or
// SDL's pipewire driver when TAVRIK_AUDIO_OUTPUT=sdl, as before), the board's
// engine over SDL's pulseaudio driver at 256 frames (the path before), and a
// pw-play spawned per trigger, twice: into "Tavrik", where the board holds
// the graph's period down, and alone, into a sink and a microphone of its own,
// as a shell soundboard plays on a desktop without the board (a graph of its
// own, at the period it asks for). Each plays a 20-ms burst; the first three
// into "Tavrik", made as the board makes it. A PipeWire capture stream on
// "Tavrik 麦克风" (and one on the lone player's microphone) dates each
// captured sample by its graph cycle's start (pw_stream_get_time_n) plus its
// place in the buffer. A burst with a hole in it is an underrun. The two
// board players stay open all along, so the graph of "Tavrik" runs at the
// board's period for every engine played into it. Then the board's engine
// plays on a monitor output as well (a second null sink, recorded the same
// way), and the skew between the two onsets of each trigger is measured.
// The board's own latency self-test runs in the player, as the voice-output
// window runs it, and its median is set beside the board's. Last, the board
// waits with nothing playing and no recorder holding a graph: the wake-ups
// of the board and pipewire are counted (beside the server's own before the
// board started), and the first press after each rest is heard by a passive
// recorder, which never keeps the graph running itself.
#include "audio/audio_library.h"
#include "audio/click_onset.h"
#include "audio/platform/pipewire/pipewire_capture.h"
#include "audio/voice_devices.h"
#include "tests/support/sound_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTriggers = 200;
constexpr int kCaptureRate = 48000;
constexpr float kBurstLevel = 0.5f;
constexpr int kBurstMs = 20;
constexpr int kQuietBefore = kCaptureRate * tavrik::ClickOnsets::kQuietMs / 1000;
constexpr int kSelfTestClicks = 40;
// The server alone is watched for this long; the board waiting, for
// kIdleSeconds, after kSettleSeconds for it and the session manager to let
// go; then kFirstAfterIdle presses, each after such a rest.
constexpr int kAloneSeconds = 10;
constexpr int kIdleSeconds = 60;
constexpr int kSettleSeconds = 10;
constexpr int kFirstAfterIdle = 5;
constexpr int kClickRounds = 150;

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Onsets of bursts in the virtual microphone, written by the capture's
// real-time thread. Onsets are found and dated as the board's self-test
// finds them (ClickOnsets on a PipeWireCapture).
struct Capture {
  std::array<std::atomic<long long>, 8192> onsets{};
  std::array<std::atomic<bool>, 8192> holed{};
  std::array<std::atomic<int>, 8192> holeAt{};  // samples from the onset to the first hole
  // A burst during which the recorder itself missed graph cycles: a hole in
  // it may be the recorder's, not the player's.
  std::array<std::atomic<bool>, 8192> recorderMissed{};
  std::atomic<long long> recorderGaps{0};
  std::uint64_t lastTicks = 0;
  int lastFrames = 0;
  std::atomic<int> cycleFrames{0};  // the graph's last cycle, for other threads
  std::atomic<int> count{0};
  std::atomic<long long> captured{0};  // samples seen, to tell a stalled capture
  tavrik::ClickOnsets finder{kCaptureRate, kBurstLevel / 2, kQuietBefore};
  int inBurst = -1;  // samples since the last onset, -1: none running
  bool holeSeen = false;
  bool realTime = false;
  std::unique_ptr<tavrik::PipeWireCapture> stream;
};

void Hear(Capture& capture, const tavrik::PipeWireCapture::Buffer& buffer) {
  if (!capture.realTime) {
    // The client library did not make this thread real-time here; a chat's
    // capture runs so, and a late capture makes the graph drop cycles.
    capture.realTime = true;
    sched_param param{};
    param.sched_priority = 80;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  }
  const float* samples = buffer.samples;
  const int frames = samples != nullptr ? buffer.frames : 0;
  const int burst = kCaptureRate * kBurstMs / 1000;
  capture.captured.fetch_add(frames);
  // The graph's clock advances by one cycle's frames per call; more means
  // cycles went by without this recorder.
  const bool gap = capture.lastFrames > 0 && buffer.ticks > capture.lastTicks + capture.lastFrames;
  capture.lastTicks = buffer.ticks;
  capture.lastFrames = frames;
  capture.cycleFrames.store(frames);
  if (gap) {
    capture.recorderGaps.fetch_add(1);
    if (capture.inBurst >= 0) {
      capture.recorderMissed[static_cast<std::size_t>(capture.count.load() - 1) % 8192].store(true);
    }
  }
  const int onset = frames > 0 ? capture.finder.Feed(samples, frames) : -1;
  for (int i = 0; i < frames; ++i) {
    const bool loud = std::fabs(samples[i]) > kBurstLevel / 2;
    if (capture.inBurst >= 0) {
      ++capture.inBurst;
      if (capture.inBurst < burst - 8 && !loud && !capture.holeSeen) {
        capture.holeSeen = true;
        capture.holeAt[static_cast<std::size_t>(capture.count.load() - 1) % 8192].store(capture.inBurst);
        capture.holed[static_cast<std::size_t>(capture.count.load() - 1) % 8192].store(true);
      }
      if (capture.inBurst >= burst) {
        capture.inBurst = -1;
      }
    }
    if (i == onset) {
      const int index = capture.count.load();
      capture.onsets[static_cast<std::size_t>(index) % 8192].store(
          capture.finder.SampleTimeNs(buffer.cycleStartNs, i));
      capture.holed[static_cast<std::size_t>(index) % 8192].store(false);
      capture.recorderMissed[static_cast<std::size_t>(index) % 8192].store(false);
      capture.count.store(index + 1);
      capture.inBurst = 0;
      capture.holeSeen = false;
    }
  }
}

// Records `target` (a source, or a sink's monitor when `sinkMonitor`) into
// `capture`, at 48 kHz mono. A passive one never keeps the graph running.
bool ConnectCapture(Capture& capture, const char* name, const char* target, bool sinkMonitor,
                    bool passive = false) {
  tavrik::PipeWireCapture::Options options;
  options.name = name;
  options.target = target;
  options.sinkMonitor = sinkMonitor;
  options.rate = kCaptureRate;
  options.passive = passive;
  std::string error;
  capture.stream = tavrik::PipeWireCapture::Start(
      options, [&capture](const tavrik::PipeWireCapture::Buffer& buffer) { Hear(capture, buffer); }, &error);
  if (capture.stream == nullptr) {
    std::cerr << "no capture of " << target << ": " << error << "\n";
  }
  return capture.stream != nullptr;
}

// Run counts of the processes' threads (each a wake-up) and their CPU time
// in ns, from /proc/PID/task/*/schedstat.
struct Activity {
  long long wakeups = 0;
  long long cpuNs = 0;
};

Activity ActivityOf(const std::vector<pid_t>& pids) {
  Activity total;
  for (const pid_t pid : pids) {
    std::error_code ignored;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
      FILE* file = std::fopen((task.path() / "schedstat").c_str(), "r");
      if (file == nullptr) {
        continue;
      }
      long long cpu = 0, wait = 0, runs = 0;
      if (std::fscanf(file, "%lld %lld %lld", &cpu, &wait, &runs) == 3) {
        total.wakeups += runs;
        total.cpuNs += cpu;
      }
      std::fclose(file);
    }
  }
  return total;
}

// Wake-ups a second and the share of one core of `pids` over `seconds`.
std::pair<double, double> Measure(const std::vector<pid_t>& pids, int seconds) {
  const Activity before = ActivityOf(pids);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Activity after = ActivityOf(pids);
  return {static_cast<double>(after.wakeups - before.wakeups) / seconds,
          100.0 * static_cast<double>(after.cpuNs - before.cpuNs) / (seconds * 1e9)};
}

// A player process with its standard input and output as pipes.
struct Player {
  pid_t pid = -1;
  FILE* in = nullptr;
  FILE* out = nullptr;

  static Player Start(const std::vector<std::string>& argv,
                      const std::vector<std::string>& extraEnvironment) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
      return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      text.emplace_back(*entry);
    }
    text.insert(text.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> args, envs;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    for (std::string& variable : text) {
      envs.push_back(variable.data());
    }
    envs.push_back(nullptr);
    Player player;
    posix_spawn(&player.pid, argv[0].c_str(), &actions, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    player.in = fdopen(toChild[1], "w");
    player.out = fdopen(fromChild[0], "r");
    return player;
  }

  std::string Ask(const char* command) const {
    std::fputs(command, in);
    std::fputc('\n', in);
    std::fflush(in);
    char line[256] = {};
    if (std::fgets(line, sizeof line, out) == nullptr) {
      return {};
    }
    line[std::strcspn(line, "\n")] = 0;
    return line;
  }

  std::string Line() const {
    char line[256] = {};
    if (std::fgets(line, sizeof line, out) == nullptr) {
      return {};
    }
    line[std::strcspn(line, "\n")] = 0;
    return line;
  }

  void End() {
    std::fclose(in);
    std::fclose(out);
    waitpid(pid, nullptr, 0);
  }
};

bool WriteBurst(const std::string& path, int rate, int ms = kBurstMs) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  std::vector<float> samples(static_cast<std::size_t>(rate * ms / 1000) * 2, kBurstLevel);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
  sf_close(file);
  return true;
}

struct Engine {
  std::string name;
  std::vector<double> latencies;
  int missed = 0;
  int holed = 0;
  int holedWhileRecorderMissed = 0;  // holes in bursts during which the recorder missed cycles
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) {
    return -1.0;
  }
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
      text += chunk;
    }
    pclose(pipe);
  }
  return text;
}

// The real board on the display DISPLAY names, playing into "Tavrik" (which
// it adopts), slot 1 holding the burst and Ctrl+F8 bound to it. Each round
// presses the left button on slot 1 (XTest, stamped just before the event
// goes out) and, after the burst, Ctrl+F8, both heard by `heard`; the
// medians of each. Empty when there is no display or no board.
struct ClickAndHotkey {
  std::vector<double> click;
  std::vector<double> hotkey;
  std::string failure;
};

ClickAndHotkey PressTheRealBoard(const std::string& executable, const std::string& folder,
                                 const std::string& burst, Capture& heard, int rounds) {
  ClickAndHotkey result;
  Display* display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr || !std::filesystem::exists(executable)) {
    result.failure = display == nullptr ? "no X display" : "no board at " + executable;
    return result;
  }
  // A portable board: its data folder beside it.
  const std::string top = folder + "/board";
  std::filesystem::create_directories(top + "/data");
  std::filesystem::create_directories(top + "/share");
  const std::string board = top + "/Tavrik-onair-" + std::to_string(getpid());
  std::filesystem::copy_file(executable, board);
  // The board keeps its sounds in its own folder, mp3.
  std::filesystem::create_directories(top + "/mp3");
  const std::string sound = top + "/mp3/burst.wav";
  std::filesystem::copy_file(burst, sound);
  std::FILE* paths = std::fopen((top + "/data/路径.ini").c_str(), "w");
  std::fprintf(paths, "[配置]\n1=%s\n", sound.c_str());
  std::fclose(paths);
  std::FILE* hotkeys = std::fopen((top + "/data/热键.ini").c_str(), "w");
  std::fprintf(hotkeys, "[状态键]\n0=1\n[配置]\n0=119\n");  // slot 1: Ctrl + F8
  std::fclose(hotkeys);
  std::FILE* settings = std::fopen((top + "/data/配置.ini").c_str(), "w");
  std::fprintf(settings, "[语音输出]\n虚拟麦克风=1\n");
  std::fclose(settings);
  pid_t pid = -1;
  {
    const std::vector<std::string> argv = {"/usr/bin/env",
                                           "-u",
                                           "WAYLAND_DISPLAY",
                                           "QT_QPA_PLATFORM=xcb",
                                           "XDG_CURRENT_DESKTOP=",
                                           "XDG_DATA_HOME=" + top + "/share",
                                           board};
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  std::string window;
  for (int tries = 0; tries < 200 && window.empty(); ++tries) {
    window = Output("xdotool search --onlyvisible --name '^Quorin主持音效助手' 2>/dev/null | head -n1");
    window = window.substr(0, window.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (window.empty()) {
    result.failure = "the board did not show";
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the start-up's work and the devices adopted
    const std::string geometry = Output("xdotool getwindowgeometry --shell " + window);
    const auto value = [&geometry](const char* key) {
      const std::size_t at = geometry.find(std::string(key) + "=");
      return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + std::strlen(key) + 1);
    };
    // The centre of slot 1's button, on page 1.
    const int x = value("X") + 48 + 16 + 48;
    const int y = value("Y") + 104 + 24 + 16;
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode f8 = XKeysymToKeycode(display, XK_F8);
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> phase(0, 10'666);
    const auto measure = [&](const std::function<void()>& press, const std::function<void()>& release,
                             std::vector<double>& into, bool keep) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kBurstMs + 80) +
                                  std::chrono::microseconds(phase(random)));
      const int before = heard.count.load();
      const long long at = Now();
      press();
      const auto deadline = Clock::now() + std::chrono::milliseconds(400);
      while (heard.count.load() == before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      release();
      if (keep && heard.count.load() != before) {
        into.push_back(
            static_cast<double>(heard.onsets[static_cast<std::size_t>(before) % 8192].load() - at) / 1e6);
      }
    };
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    for (int round = -2; round < rounds; ++round) {  // two to wake everything up
      measure(
          [&] {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XFlush(display);
          },
          [&] {
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
          },
          result.click, round >= 0);
      // Ctrl goes down before the wait; the press is F8's.
      XTestFakeKeyEvent(display, control, True, CurrentTime);
      XFlush(display);
      measure(
          [&] {
            XTestFakeKeyEvent(display, f8, True, CurrentTime);
            XFlush(display);
          },
          [&] {
            XTestFakeKeyEvent(display, f8, False, CurrentTime);
            XTestFakeKeyEvent(display, control, False, CurrentTime);
            XFlush(display);
          },
          result.hotkey, round >= 0);
    }
  }
  XCloseDisplay(display);
  if (std::getenv("ONAIR_DEBUG") != nullptr) {
    std::cerr << "the board's log:\n" << Output("cat '" + top + "/data/tavrik.log'") << "\n";
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return result;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : tavrik::kServerPeriodFrames;
  const int triggers = argc > 2 ? std::atoi(argv[2]) : kTriggers;
  const std::string player = (std::filesystem::path(argv[0]).parent_path() / "onair_player").string();
  const std::string folder = std::filesystem::temp_directory_path() / ("onair-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  tavrik::test::SoundServer server(folder + "/runtime");
  if (!server.Start()) {
    std::cerr << "the headless PipeWire did not start: " << server.failure() << "\n";
    return 1;
  }
  for (const auto& [name, value] : server.Environment()) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  auto devices = tavrik::CreateVoiceDevices();
  if (!devices->Ensure()) {
    std::cerr << "the virtual microphone could not be made\n";
    return 1;
  }
  const int rate = devices->ServerRate();
  server.Run("pactl set-default-sink tavrik_board");
  const std::string burst = folder + "/burst.wav";
  WriteBurst(burst, rate > 0 ? rate : kCaptureRate);
  // The lone player's graph runs at a period longer than the 20-ms burst,
  // and pw-play drops the last part of a file shorter than one at its end: it
  // plays a longer one (only its onset counts).
  const std::string longBurst = folder + "/long-burst.wav";
  WriteBurst(longBurst, rate > 0 ? rate : kCaptureRate, 200);

  // The server alone, with the board's devices made and nothing playing or
  // recording: what a desktop costs without the board.
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  const std::vector<pid_t> serverPids = server.ServerPids();
  const std::vector<pid_t> pipewireOnly(serverPids.begin(),
                                        serverPids.begin() + (serverPids.empty() ? 0 : 1));
  const std::vector<pid_t> session(serverPids.begin() + (serverPids.empty() ? 0 : 1), serverPids.end());
  const Activity sessionAloneBefore = ActivityOf(session);
  const auto [aloneWakeups, aloneCpu] = Measure(pipewireOnly, kAloneSeconds);
  const Activity sessionAloneAfter = ActivityOf(session);
  Capture capture;
  ConnectCapture(capture, "onair-capture", "tavrik_board_mic", false);
  // A spawned player the way a shell soundboard runs it, where no board
  // holds the graph's period down: a sink and a microphone of its own, which
  // drive a graph of their own, recorded the same way.
  const std::string spawnSink = server.AddSink("onair_spawn", "onair-spawn");
  const std::string spawnMicrophone = server.AddMicrophone("onair_spawn_mic", "onair_spawn");
  if (spawnSink.empty() || spawnMicrophone.empty()) {
    std::cerr << "the spawned player's own sink could not be made\n";
    return 1;
  }
  // The session manager links a capture to the source it names only once it
  // knows that source; sooner, it links it to the default one.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Capture spawnCapture;
  ConnectCapture(spawnCapture, "onair-spawn-capture", "onair_spawn_mic", false);

  Player board = Player::Start({player, std::to_string(frames), std::to_string(rate), burst}, {});
  Player pulse = Player::Start({player, "256", std::to_string(rate), burst}, {"SDL_AUDIODRIVER=pulseaudio"});
  const std::string boardDriver = board.Line();
  const std::string pulseDriver = pulse.Line();
  const char* chosenOutput = std::getenv("TAVRIK_AUDIO_OUTPUT");
  const bool sdlOnly = chosenOutput != nullptr && std::string(chosenOutput) == "sdl";
  std::cout << "board engine: " << boardDriver << (sdlOnly ? " (SDL's stream)" : " (its own node)") << ", "
            << frames << " frames; pulse path: " << pulseDriver << ", 256 frames; server rate " << rate
            << " Hz\n";
  // Both players hold their output open for the whole run, as a board does
  // on a desktop; the graph runs at the smallest period asked for. (Opening
  // and closing them per trigger would let each play alone at its own
  // period, but on PipeWire 0.3.65 the null sink's graph stops for good when
  // its period grows back, and nothing is captured after the first close.)
  if (board.Ask("o") != "ok" || pulse.Ask("o") != "ok") {
    std::cerr << "a player could not open its output\n";
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // streams linked, capture running
  if (std::getenv("ONAIR_DEBUG") != nullptr) {
    std::cerr << server.Run("pw-link -l") << "\n";
  }

  // Each trigger waits a random part of two graph periods more: a wait of
  // whole periods (80 ms is 15 of 256 frames at 48 kHz) after an onset seen
  // at a cycle's start would trigger at the same place in the cycle every
  // time, and a run's median would be that one phase's, not a host's press
  // at any moment. Fixed seed, so runs draw the same waits.
  const int periodUs = static_cast<int>(1e6 * frames / (rate > 0 ? rate : kCaptureRate));
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> phase(0, 2 * periodUs - 1);
  const auto waitForQuiet = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kBurstMs + 60) +
                                std::chrono::microseconds(phase(random)));
  };

  std::vector<Engine> engines = {{"board"}, {"pulse"}, {"pw-play, board's graph"}, {"pw-play alone"}};
  for (int round = 0; round < triggers; ++round) {
    for (std::size_t e = 0; e < engines.size(); ++e) {
      Capture& heard = e == 3 ? spawnCapture : capture;
      const int before = heard.count.load();
      long long at = 0;
      pid_t spawned = -1;
      if (e == 0) {
        at = std::atoll(board.Ask("p").c_str());
      } else if (e == 1) {
        at = std::atoll(pulse.Ask("p").c_str());
      } else {
        const char* args[] = {"pw-play", "--target", e == 3 ? "onair_spawn" : "tavrik_board",
                              e == 3 ? longBurst.c_str() : burst.c_str(), nullptr};
        at = Now();
        posix_spawnp(&spawned, "pw-play", nullptr, nullptr, const_cast<char**>(args), environ);
      }
      if (spawned > 0 && std::getenv("ONAIR_DEBUG") != nullptr && round == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        std::cerr << "links of " << engines[e].name << ":\n"
                  << server.Run("pw-link -l | grep -A1 '^pw-play'") << "\n";
      }
      const auto deadline = Clock::now() + std::chrono::milliseconds(e >= 2 ? 1000 : 400);
      while (heard.count.load() == before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (spawned > 0) {
        // Now and then a pw-play never starts its stream and never ends.
        const auto limit = Clock::now() + std::chrono::seconds(2);
        while (waitpid(spawned, nullptr, WNOHANG) == 0) {
          if (Clock::now() >= limit) {
            kill(spawned, SIGKILL);
            waitpid(spawned, nullptr, 0);
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      // The burst's end, then the quiet an onset needs.
      waitForQuiet();
      if (heard.count.load() == before) {
        if (std::getenv("ONAIR_DEBUG") != nullptr) {
          std::fprintf(stderr, "missed %s in round %d: captured %lld\n", engines[e].name.c_str(), round,
                       heard.captured.load());
        }
        ++engines[e].missed;
        continue;
      }
      const std::size_t index = static_cast<std::size_t>(before) % 8192;
      engines[e].latencies.push_back(static_cast<double>(heard.onsets[index].load() - at) / 1e6);
      if (heard.holed[index].load()) {
        if (heard.recorderMissed[index].load()) {
          ++engines[e].holedWhileRecorderMissed;
        } else {
          ++engines[e].holed;
        }
      }
      if (heard.holed[index].load() && std::getenv("ONAIR_DEBUG") != nullptr) {
        std::fprintf(stderr, "hole in %s's burst at sample %d\n", engines[e].name.c_str(),
                     heard.holeAt[index].load());
      }
    }
  }
  // The board's own self-test, run by the player as the voice-output window
  // runs it, while this recorder hears the same clicks: its median against
  // the board's median above.
  const std::string selfTest = board.Ask(("s " + std::to_string(kSelfTestClicks)).c_str());
  double selfTestMedian = -1, selfTestLow = -1, selfTestHigh = -1;
  int selfTestPeriod = 0, selfTestHeard = 0;
  std::sscanf(selfTest.c_str(), "s %lf %lf %lf %d %d", &selfTestMedian, &selfTestLow, &selfTestHigh,
              &selfTestPeriod, &selfTestHeard);

  // The monitor: a second sink that the board's engine plays on as well,
  // recorded the same way; each trigger's onset there less its onset in the
  // virtual microphone.
  const int skewTriggers = std::min(triggers, 50);
  std::vector<double> skews;
  int skewMissed = 0;
  server.AddSink("onair_monitor", "onair-monitor");
  Capture monitorCapture;
  ConnectCapture(monitorCapture, "onair-monitor-capture", "onair_monitor", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the sink listed, the capture linked
  const bool monitorOpen = board.Ask("m onair-monitor") == "ok";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int round = 0; monitorOpen && round < skewTriggers; ++round) {
    const int before = capture.count.load();
    const int beforeMonitor = monitorCapture.count.load();
    board.Ask("p");
    const auto deadline = Clock::now() + std::chrono::milliseconds(400);
    while ((capture.count.load() == before || monitorCapture.count.load() == beforeMonitor) &&
           Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waitForQuiet();
    if (capture.count.load() == before || monitorCapture.count.load() == beforeMonitor) {
      ++skewMissed;
      continue;
    }
    skews.push_back(
        static_cast<double>(monitorCapture.onsets[static_cast<std::size_t>(beforeMonitor) % 8192].load() -
                            capture.onsets[static_cast<std::size_t>(before) % 8192].load()) /
        1e6);
  }
  // Waiting: the other player gone and every recorder that would hold a
  // graph closed, the board (with its monitor) plays nothing for a while.
  // A passive recorder on the microphone hears the first press after the
  // rest without keeping the graph running itself.
  pulse.Ask("q");
  pulse.End();
  monitorCapture.stream.reset();
  capture.stream.reset();
  spawnCapture.stream.reset();
  Capture idleCapture;
  ConnectCapture(idleCapture, "onair-idle-capture", "tavrik_board_mic", false, true);
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  std::vector<pid_t> boardAndServer = {board.pid};
  boardAndServer.insert(boardAndServer.end(), pipewireOnly.begin(), pipewireOnly.end());
  const char* idleText = std::getenv("ONAIR_IDLE_SECONDS");
  const int idleSeconds = idleText != nullptr ? std::max(1, std::atoi(idleText)) : kIdleSeconds;
  const Activity sessionBefore = ActivityOf(session);
  const auto [idleWakeups, idleCpu] = Measure(boardAndServer, idleSeconds);
  const Activity sessionAfter = ActivityOf(session);
  // The first press after each rest, heard by the passive recorder: press
  // to onset, each after the board has rested.
  const auto firstPresses = [&] {
    std::vector<double> times;
    for (int round = 0; round < kFirstAfterIdle; ++round) {
      if (round > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
      }
      const int before = idleCapture.count.load();
      const long long at = std::atoll(board.Ask("p").c_str());
      const auto deadline = Clock::now() + std::chrono::milliseconds(400);
      while (idleCapture.count.load() == before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (idleCapture.count.load() != before) {
        times.push_back(
            static_cast<double>(idleCapture.onsets[static_cast<std::size_t>(before) % 8192].load() - at) /
            1e6);
      }
    }
    return times;
  };
  const std::vector<double> firstAfterIdle = firstPresses();
  // The same while a chat records the microphone for the whole time (the
  // real pw-record, as a chat's capture): the graph keeps running at the
  // period the recorder asks for, and the board's press has to bring it
  // down to its own.
  const std::string chatFile = folder + "/chat.wav";
  const pid_t chat = server.Spawn("pw-record --target tavrik_board_mic '" + chatFile + "'");
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  // The graph's cycle during the rests: the chat's own period, unless the
  // board joins the chat's graph at its own.
  const int chatPeriod = idleCapture.cycleFrames.load();
  const Activity recordingBefore = ActivityOf(boardAndServer);
  const auto recordingStart = Clock::now();
  const std::vector<double> firstWhileRecording = firstPresses();
  const Activity recordingAfter = ActivityOf(boardAndServer);
  const double recordingSeconds = std::chrono::duration<double>(Clock::now() - recordingStart).count();
  const double recordingWakeups =
      static_cast<double>(recordingAfter.wakeups - recordingBefore.wakeups) / std::max(recordingSeconds, 1.0);
  tavrik::test::EndProcess(chat);
  idleCapture.stream.reset();

  // The real board, where a display is there: a left press on a slot
  // against its hotkey, into the microphone.
  Capture clickCapture;
  ConnectCapture(clickCapture, "onair-click-capture", "tavrik_board_mic", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string boardExecutable =
      (std::filesystem::path(argv[0]).parent_path().parent_path() / "Tavrik").string();
  const char* clickText = std::getenv("ONAIR_CLICKS");
  const int clickRounds = clickText != nullptr ? std::max(1, std::atoi(clickText)) : kClickRounds;
  const ClickAndHotkey clicks = PressTheRealBoard(boardExecutable, folder, burst, clickCapture, clickRounds);
  clickCapture.stream.reset();

  const std::string boardRuns = board.Ask("q");
  board.End();
  devices->Remove();
  server.Stop();
  std::filesystem::remove_all(folder);

  const double clickMedian = Percentile(clicks.click, 0.5);
  const double hotkeyMedian = Percentile(clicks.hotkey, 0.5);
  const long long dry = boardRuns.rfind("u ", 0) == 0 ? std::atoll(boardRuns.c_str() + 2) : -1;
  std::printf(
      "| engine | triggers heard | median ms | p99 ms | max ms | bursts with a hole | holes while the "
      "recorder missed cycles |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Engine& engine : engines) {
    std::printf("| %s | %zu/%d | %.2f | %.2f | %.2f | %d | %d |\n", engine.name.c_str(),
                engine.latencies.size(), triggers, Percentile(engine.latencies, 0.5),
                Percentile(engine.latencies, 0.99), Percentile(engine.latencies, 1.0), engine.holed,
                engine.holedWhileRecorderMissed);
  }
  std::printf("recorder: %lld times the graph's clock jumped past a cycle it did not see\n",
              capture.recorderGaps.load());
  const double period = 1000.0 * frames / (rate > 0 ? rate : kCaptureRate);
  const double median = Percentile(engines[0].latencies, 0.5);
  // A board heard at no trigger has no median (it prints as -1) and meets
  // no target.
  const bool boardHeard = !engines[0].latencies.empty();
  const long long underruns = engines[0].holed + engines[0].missed + std::max(dry, 0LL);
  std::printf("board: %lld periods ran dry in the mixer, %d bursts missed\n", dry, engines[0].missed);
  std::printf(
      "targets: median <= 2 periods + 1 ms (%.2f ms): %s; underruns 0: %s; <= pulse/4 (%.2f): %s; <= "
      "pw-play alone/10 (%.2f): %s\n",
      2 * period + 1, boardHeard && median <= 2 * period + 1 ? "met" : "NOT met",
      underruns == 0 ? "met" : "NOT met", Percentile(engines[1].latencies, 0.5) / 4,
      boardHeard && median <= Percentile(engines[1].latencies, 0.5) / 4 ? "met" : "NOT met",
      Percentile(engines[3].latencies, 0.5) / 10,
      boardHeard && median <= Percentile(engines[3].latencies, 0.5) / 10 ? "met" : "NOT met");
  std::vector<double> absolute;
  for (const double skew : skews) {
    absolute.push_back(std::fabs(skew));
  }
  const auto withinPeriod =
      std::count_if(absolute.begin(), absolute.end(), [period](double skew) { return skew <= period; });
  if (!monitorOpen) {
    std::printf("monitor: the board could not open the monitor output\n");
  } else {
    std::printf(
        "monitor: skew against the virtual microphone over %zu/%d triggers: median %.2f ms, largest %.2f ms; "
        "within one period (%.2f ms): %ld/%zu\n",
        skews.size(), skewTriggers, Percentile(skews, 0.5), Percentile(absolute, 1.0), period,
        static_cast<long>(withinPeriod), skews.size());
  }
  std::printf(
      "self-test: %d/%d clicks heard, median %.2f ms (10th to 90th percentile %.2f to %.2f ms), period %d "
      "frames; against the board's median: %+.2f ms\n",
      selfTestHeard, kSelfTestClicks, selfTestMedian, selfTestLow, selfTestHigh, selfTestPeriod,
      selfTestMedian - median);
  std::printf(
      "waiting, %d s: board + pipewire %.1f wake-ups/s, %.2f %% of a core (wireplumber + pipewire-pulse %.1f "
      "wake-ups/s); pipewire before the board, devices made, %d s: %.1f wake-ups/s, %.2f %% (wireplumber + "
      "pipewire-pulse %.1f)\n",
      idleSeconds, idleWakeups, idleCpu,
      static_cast<double>(sessionAfter.wakeups - sessionBefore.wakeups) / idleSeconds, kAloneSeconds,
      aloneWakeups, aloneCpu,
      static_cast<double>(sessionAloneAfter.wakeups - sessionAloneBefore.wakeups) / kAloneSeconds);
  std::printf("first press after a rest of %d s: %zu/%d heard, median %.2f ms, largest %.2f ms\n",
              kSettleSeconds, firstAfterIdle.size(), kFirstAfterIdle, Percentile(firstAfterIdle, 0.5),
              Percentile(firstAfterIdle, 1.0));
  std::printf(
      "first press after a rest of %d s while a chat records the microphone (pw-record; the graph at %d "
      "frames in the rests; board + pipewire %.1f wake-ups/s meanwhile): %zu/%d heard, median %.2f ms, "
      "largest %.2f ms; target <= median + 1 period (%.2f ms): %s\n",
      kSettleSeconds, chatPeriod, recordingWakeups, firstWhileRecording.size(), kFirstAfterIdle,
      Percentile(firstWhileRecording, 0.5), Percentile(firstWhileRecording, 1.0), median + period,
      !firstWhileRecording.empty() && Percentile(firstWhileRecording, 0.5) <= median + period ? "met"
                                                                                              : "NOT met");
  if (!clicks.failure.empty()) {
    std::printf("the real board: not measured (%s)\n", clicks.failure.c_str());
  } else {
    std::printf(
        "the real board, into the microphone: a left press on slot 1 %zu/%d heard, median %.2f ms, p90 %.2f "
        "ms; its hotkey (XTest) %zu/%d heard, median %.2f ms, p90 %.2f ms; target press <= hotkey + 1 ms: "
        "%s\n",
        clicks.click.size(), clickRounds, clickMedian, Percentile(clicks.click, 0.9), clicks.hotkey.size(),
        clickRounds, hotkeyMedian, Percentile(clicks.hotkey, 0.9),
        !clicks.click.empty() && clickMedian <= hotkeyMedian + 1.0 ? "met" : "NOT met");
  }
  std::printf(
      "targets: self-test within 1 ms of the median: %s; wake-ups <= 10/s: %s; first after a rest <= median "
      "+ "
      "1 period (%.2f ms): %s\n",
      selfTestMedian >= 0 && std::fabs(selfTestMedian - median) <= 1.0 ? "met" : "NOT met",
      idleWakeups <= 10.0 ? "met" : "NOT met", median + period,
      !firstAfterIdle.empty() && Percentile(firstAfterIdle, 0.5) <= median + period ? "met" : "NOT met");
  std::printf(
      "onair median_ms=%.2f p99_ms=%.2f underruns=%lld frames=%d peer_pulse_median_ms=%.2f "
      "peer_spawn_median_ms=%.2f selftest_median_ms=%.2f idle_wakeups_per_s=%.1f first_after_idle_ms=%.2f "
      "click_median_ms=%.2f first_after_idle_recording_ms=%.2f\n",
      median, Percentile(engines[0].latencies, 0.99), underruns, frames,
      Percentile(engines[1].latencies, 0.5), Percentile(engines[3].latencies, 0.5), selfTestMedian,
      idleWakeups, Percentile(firstAfterIdle, 0.5), clickMedian, Percentile(firstWhileRecording, 0.5));
  return 0;
}
