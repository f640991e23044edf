// From a remote request to the first sample of the slot's file in the device
// buffer, beside the hotkey path in the same run (bench/press_to_sound.h):
// an XTest key press through the X11 back-end; a "/tavrik/play i 1"
// datagram sent to 127.0.0.1 through the board's OSC listener; and
// `tavrik play 1` started from a shell (/bin/sh -c, as deck software runs a
// command), the small command beside the board, through the socket of the
// board's name and its server. All three are carried on the interface
// thread. It also times a bare program (/bin/true), the command refusing a
// bad slot, and the board's own executable refusing it, each started the
// same way and waited for, so that the command line's figure can be read as
// the hotkey's plus the cost of starting a process. Needs an X display; the
// device is SDL's dummy driver with a 256-frame period.
#include "app/osc_listener.h"
#include "app/request_server.h"
#include "app/request_socket.h"
#include "bench/press_to_sound.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The OSC listener logs under the board's category, which the board itself defines.
namespace tavrik {
Q_LOGGING_CATEGORY(lcUi, "tavrik.ui", QtWarningMsg)
}  // namespace tavrik

namespace {

using tavrik::bench::Median;
using tavrik::bench::NowMs;
using tavrik::bench::P99;
using tavrik::bench::Presses;

constexpr int kPresses = 200;
constexpr int kOscPort = 47913;

// One OSC message to the listener on 127.0.0.1.
void SendOsc(int handle, const char* path, const char* types, int value) {
  lo_message message = lo_message_new();
  if (types[0] == 'i') {
    lo_message_add_int32(message, value);
  }
  std::size_t size = 0;
  void* data = lo_message_serialise(message, path, nullptr, &size);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kOscPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(handle, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  std::free(data);
  lo_message_free(message);
}

// Starts `command` through /bin/sh -c, its error output to /dev/null when
// `quiet`; -1 when it cannot start.
pid_t StartFromShell(const std::string& command, bool quiet = false) {
  char shell[] = "/bin/sh";
  char flag[] = "-c";
  std::string text = command;
  char* arguments[] = {shell, flag, text.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int error = posix_spawn(&pid, shell, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The exit status of `pid`, waited for; -1 when it did not exit normally.
int ExitStatus(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// `command` started from a shell and waited for, `runs` times: the times
// from the start to its exit, sorted; the count of non-zero exits in `failed`.
// Each is started after the same 20 ms pause as a press: a process started
// at once after another one ended starts about 0.3 ms sooner here (caches
// warm, processors awake), which a deck's press never is.
std::vector<double> StartToExit(const std::string& command, int runs, int expectedStatus, int& failed) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double started = NowMs();
    const int status = ExitStatus(StartFromShell(command, true));
    times.push_back(NowMs() - started);
    failed += status == expectedStatus ? 0 : 1;
  }
  std::sort(times.begin(), times.end());
  return times;
}

void PrintLine(const char* what, const std::vector<double>& sorted) {
  std::printf("%s: median %.2f ms, p99 %.2f ms, max %.2f ms\n", what, Median(sorted), P99(sorted),
              sorted.empty() ? 0.0 : sorted.back());
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QGuiApplication application(argc, argv);
  tavrik::bench::PressBench bench("remote", tavrik::bench::kPlayKeyCode, tavrik::bench::kStopKeyCode);
  if (!bench.ready()) {
    return 1;
  }
  const auto carry = [&bench](const tavrik::BoardRequest& request) { return bench.Carry(request); };

  const Presses x11 = tavrik::bench::MeasureX11Hotkeys(bench, kPresses);
  if (x11.sorted.empty()) {
    return 1;
  }

  // The same requests from OSC datagrams, carried as the board carries them.
  Presses osc;
  {
    tavrik::OscHooks hooks{[&carry](const tavrik::BoardRequest& request) { carry(request); },
                           [] { return 0; }};
    auto listener = tavrik::StartOscListener("127.0.0.1", kOscPort, std::move(hooks));
    if (listener == nullptr) {
      std::fprintf(stderr, "cannot listen for OSC on 127.0.0.1:%d\n", kOscPort);
      return 1;
    }
    osc = tavrik::bench::WhileTheLoopRuns([] {
      const int handle = socket(AF_INET, SOCK_DGRAM, 0);
      auto run = tavrik::bench::Measure([handle] { SendOsc(handle, "/tavrik/stop", "", 0); },
                                        [handle] {
                                          const double pressed = NowMs();
                                          SendOsc(handle, "/tavrik/play", "i", 1);
                                          return pressed;
                                        },
                                        kPresses);
      close(handle);
      return run;
    });
  }

  // The command line, started from a shell, to the request socket of the
  // board's name, which the command asks whatever its own name.
  const std::string executable = TAVRIK_COMMAND;
  const std::string board = TAVRIK_BOARD_EXECUTABLE;
  const std::string socketPath = tavrik::RequestSocketPath(std::filesystem::path(board).filename().string());
  int cliFailed = 0;
  Presses cli;
  {
    auto server = tavrik::ServeRequests(socketPath, carry);
    if (server == nullptr) {
      std::fprintf(stderr, "cannot serve requests at \"%s\" (XDG_RUNTIME_DIR?)\n", socketPath.c_str());
      return 1;
    }
    cli = tavrik::bench::WhileTheLoopRuns([&executable, &cliFailed] {
      pid_t playing = -1;
      auto run = tavrik::bench::Measure(
          [&] {
            // The last play has answered before the stop goes.
            cliFailed += playing >= 0 && ExitStatus(playing) != 0 ? 1 : 0;
            cliFailed += ExitStatus(StartFromShell(executable + " stop")) != 0 ? 1 : 0;
          },
          [&] {
            const double pressed = NowMs();
            playing = StartFromShell(executable + " play 1");
            return playing >= 0 ? pressed : 0.0;
          },
          kPresses);
      cliFailed += ExitStatus(playing) != 0 ? 1 : 0;
      return run;
    });
  }

  // What starting a process costs here: a bare program, and the command
  // line itself refusing slot 0 before it reaches for a board.
  int bareFailed = 0;
  const auto bare = StartToExit("/bin/true", kPresses, 0, bareFailed);
  int refusalFailed = 0;
  const auto refusal = StartToExit(executable + " play 0", kPresses,
                                   static_cast<int>(tavrik::RequestOutcome::OutOfRange), refusalFailed);
  // The same refusal by the board's executable, which loads Qt and the
  // board's libraries before it reads its arguments.
  const auto boardRefusal = StartToExit(board + " play 0", kPresses,
                                        static_cast<int>(tavrik::RequestOutcome::OutOfRange), refusalFailed);

  std::printf("Request to first sample, %zu presses a run, SDL dummy driver, 256-frame period\n",
              x11.sorted.size());
  PrintLine("hotkey (XTest press)", x11.sorted);
  PrintLine("OSC (/tavrik/play datagram)", osc.sorted);
  PrintLine("command line (sh -c 'tavrik play 1')", cli.sorted);
  if (cliFailed > 0) {
    std::printf("command line: %d calls exited with a failure\n", cliFailed);
  }
  std::printf(
      "press to the play carried on the interface thread: median hotkey %.2f ms, OSC %.2f ms, "
      "command line %.2f ms\n",
      Median(x11.carried), Median(osc.carried), Median(cli.carried));
  std::printf("Start to exit, %d runs each\n", kPresses);
  PrintLine("bare program (sh -c /bin/true)", bare);
  PrintLine("command line refusing slot 0 (sh -c 'tavrik play 0')", refusal);
  PrintLine("board's executable refusing slot 0 (sh -c 'Tavrik play 0')", boardRefusal);
  if (bareFailed + refusalFailed > 0) {
    std::printf("unexpected exit status: %d bare, %d refusals\n", bareFailed, refusalFailed);
  }
  std::printf("callback interval %.2f ms\n", tavrik::bench::CallbackIntervalMs());
  std::printf(
      "remote cli_median_ms=%.2f osc_median_ms=%.2f hotkey_median_ms=%.2f process_start_median_ms=%.2f "
      "cli_start_median_ms=%.2f\n",
      Median(cli.sorted), Median(osc.sorted), Median(x11.sorted), Median(bare), Median(refusal));
  return 0;
}
