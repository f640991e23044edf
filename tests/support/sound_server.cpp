/*
 * Runs a private sound server for tests: a session bus from its own configuration, then pipewire
 * with wireplumber and pipewire-pulse, or pulseaudio alone. Each process is spawned by Launch with
 * the merged environment and writes its output to a log in the runtime folder. m_pids keeps the
 * ids in start order with the bus at index 0, and Restart, Stop and the Hang methods rely on that
 * order. Run and Spawn give commands the same environment, so pactl and parec reach this server
 * rather than the user's. Fail gathers the logs when a wait runs out.
 */
#include "tests/support/sound_server.h"

#include "tests/support/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace tavrik::test {

namespace {

// Polls every 10 ms and checks the deadline only after a failed poll, so a condition that is
// already true succeeds even with a zero timeout.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Wraps text in single quotes for sh; each quote inside closes the quoted word, adds an escaped
// quote and reopens it, so the text can't end the word early.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

SoundServer::SoundServer(std::string runtime, SoundServerKind kind)
    : m_runtime(std::move(runtime)), m_kind(kind) {
  std::filesystem::create_directories(m_runtime);
  // Limits the runtime folder to its owner, as XDG_RUNTIME_DIR is expected to be.
  chmod(m_runtime.c_str(), 0700);
  std::filesystem::create_directories(config());
}

// Ends every process still recorded, so a test that returns early leaves no server running.
SoundServer::~SoundServer() {
  Stop();
}

std::map<std::string, std::string> SoundServer::Environment() const {
  return {{"XDG_RUNTIME_DIR", m_runtime},
          {"PIPEWIRE_RUNTIME_DIR", m_runtime},
          {"PULSE_RUNTIME_PATH", m_runtime + "/pulse"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_runtime + "/bus"},
          {"XDG_CONFIG_HOME", config()}};
}

pid_t SoundServer::Launch(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<std::string> text;
  // Keeps the inherited variables except those the server overrides, then appends the server's
  // values, so each name appears once.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    if (Environment().count(variable.substr(0, variable.find('='))) == 0) {
      text.push_back(variable);
    }
  }
  for (const auto& [name, value] : Environment()) {
    text.push_back(name + "=" + value);
  }
  std::vector<char*> args, envs;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  // envs points into the strings held by text, which must stay alive and unresized until
  // posix_spawnp returns.
  for (std::string& variable : text) {
    envs.push_back(variable.data());
  }
  envs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout is opened as the log and truncated on each launch; stderr is duplicated
  // onto it, so both streams land in one file.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envs.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn yields -1, which EndProcess and the Hang methods skip.
  return failed != 0 ? -1 : pid;
}

bool SoundServer::Start() {
  // A bus that activates nothing: the session bus of the system would start
  // the real services of a desktop.
  const std::string config = m_runtime + "/bus.conf";
  std::filesystem::create_directories(m_runtime + "/services");
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:path="
      << m_runtime << "/bus</listen><auth>EXTERNAL</auth><servicedir>" << m_runtime
      << "/services</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
         "eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  m_pids.push_back(Launch({"dbus-daemon", "--config-file=" + config, "--nofork"}, m_runtime + "/dbus.log"));
  // The bus socket appearing on disk counts as ready; if it does not appear within five seconds,
  // Start fails.
  if (!WaitUntil([this] { return std::filesystem::exists(m_runtime + "/bus"); }, std::chrono::seconds(5))) {
    return Fail("the session bus did not start");
  }
  return StartServer();
}

bool SoundServer::Restart() {
  // The bus is the first process; the server's are the rest.
  while (m_pids.size() > 1) {
    EndProcess(m_pids.back());
    m_pids.pop_back();
  }
  return StartServer();
}

bool SoundServer::StartServer() {
  if (m_kind == SoundServerKind::PulseAudio) {
    return StartPulseAudio();
  }
  m_pids.push_back(Launch({"pipewire"}, m_runtime + "/pipewire.log"));
  // The socket exists a moment before pipewire accepts on it, and a client
  // refused in that moment either exits (wireplumber) or lives on without
  // serving (pipewire-pulse): wait until a client is answered.
  if (!WaitUntil([this] { return Run("pw-cli info 0 >/dev/null 2>&1 && echo ok") == "ok"; },
                 std::chrono::seconds(10))) {
    return Fail("pipewire does not answer");
  }
  // A client that ends anyway is started again, up to three times each.
  struct Client {
    std::string name;
    std::size_t index;  // in m_pids
    // Launches so far, counting the first.
    int starts;
  };
  std::vector<Client> clients;
  for (const std::string name : {"wireplumber", "pipewire-pulse"}) {
    // The index is read before the push, so it is exactly where the launched id lands in m_pids.
    clients.push_back({name, m_pids.size(), 1});
    m_pids.push_back(Launch({name}, m_runtime + "/" + name + ".log"));
  }
  // Nothing is linked until WirePlumber runs: wait for it as well.
  const bool up = WaitUntil(
      [this, &clients] {
        for (Client& client : clients) {
          pid_t& pid = m_pids[client.index];
          // WNOHANG collects a client that has ended without blocking the poll, and this check
          // repeats on every 10 ms round.
          if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;  // ended: its id is no longer ours to signal
            if (client.starts < 3) {
              ++client.starts;
              // Each restart logs to a numbered file, so wireplumber.2.log holds the second launch
              // and the earlier log stays for Fail.
              pid = Launch({client.name},
                           m_runtime + "/" + client.name + "." + std::to_string(client.starts) + ".log");
            }
          }
        }
        // Both must hold in the same poll: pactl answered by pipewire-pulse, and a WirePlumber
        // client listed by pw-cli.
        return Run("pactl info >/dev/null 2>&1 && pw-cli ls Client | grep -q WirePlumber && echo ok") == "ok";
      },
      std::chrono::seconds(20));
  // Fail always returns false, so this is true only when the wait succeeded.
  return up || Fail("no PulseAudio clients served or no WirePlumber after 20 s");
}

bool SoundServer::StartPulseAudio() {
  // No default script (-n): the modules of Debian's default.pa that matter
  // without a sound card, as a desktop's server has them. The restore
  // modules put a client's stream back where it was and move streams of a
  // source that goes; suspend-on-idle lets an idle sink rest after 5 s;
  // always-sink keeps a sink ("auto_null") while there is no other.
  std::vector<std::string> argv = {
      "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--log-target=stderr"};
  for (const char* module :
       {"module-device-restore", "module-stream-restore", "module-card-restore",
        "module-native-protocol-unix", "module-default-device-restore", "module-always-sink",
        "module-suspend-on-idle", "module-filter-heuristics", "module-filter-apply"}) {
    argv.push_back("-L");
    argv.push_back(module);
  }
  m_pids.push_back(Launch(argv, m_runtime + "/pulseaudio.log"));
  if (!WaitUntil([this] { return Run("pactl info >/dev/null 2>&1 && echo ok") == "ok"; },
                 std::chrono::seconds(10))) {
    return Fail("pulseaudio does not answer");
  }
  return true;
}

bool SoundServer::Fail(const std::string& reason) {
  m_failure = reason + "; the output of the server's processes:";
  // Appends every .log in the runtime folder, including dbus.log and the numbered logs of
  // restarted clients.
  for (const auto& entry : std::filesystem::directory_iterator(m_runtime)) {
    if (entry.path().extension() == ".log") {
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Each log adds at most its last 2000 characters.
      m_failure += "\n--- " + entry.path().filename().string() + "\n" +
                   (text.size() > 2000 ? text.substr(text.size() - 2000) : text);
    }
  }
  return false;
}

void SoundServer::Stop() {
  // Reverse order ends the clients before pipewire and ends the bus last.
  for (auto pid = m_pids.rbegin(); pid != m_pids.rend(); ++pid) {
    EndProcess(*pid);
  }
  m_pids.clear();
}

void SoundServer::HangPulse(bool hang) const {
  // Started last, by StartServer.
  if (!m_pids.empty() && m_pids.back() > 0) {
    kill(m_pids.back(), hang ? SIGSTOP : SIGCONT);
  }
}

void SoundServer::HangGraph(bool hang) const {
  // Started first, after the session bus.
  if (m_pids.size() > 1 && m_pids[1] > 0) {
    kill(m_pids[1], hang ? SIGSTOP : SIGCONT);
  }
}

std::string SoundServer::Run(const std::string& command) const {
  // Values are quoted and names are not; the line goes through popen's shell and then through sh
  // -c, and Quoted keeps the command's own quoting intact across both.
  std::string line = "env";
  for (const auto& [name, value] : Environment()) {
    line += " " + name + "=" + Quoted(value);
  }
  line += " sh -c " + Quoted(command);
  return Shell(line);
}

pid_t SoundServer::Spawn(const std::string& command, const std::string& output) const {
  // exec makes sh replace itself with the command, so the returned id is the command's own and
  // EndProcess signals it directly. Launch changes no member, which is why it is called through
  // the const object.
  return const_cast<SoundServer*>(this)->Launch({"sh", "-c", "exec " + command},
                                                output.empty() ? std::string("/dev/null") : output);
}

std::string SoundServer::AddSink(const std::string& name, const std::string& description) const {
  // pactl prints the loaded module's index, which is returned as text; the sink is fixed at 48 kHz
  // stereo.
  return Run("pactl load-module module-null-sink sink_name=" + name +
             " sink_properties=device.description=" + Quoted(description) + " rate=48000 channels=2");
}

std::string SoundServer::AddMicrophone(const std::string& name, const std::string& sink) const {
  // The remapped source reads the sink's monitor, so whatever plays into that sink is what this
  // microphone records.
  return Run("pactl load-module module-remap-source source_name=" + name + " master=" + sink + ".monitor");
}

int SoundServer::CountSources(const std::string& name) const {
  // grep -cx counts exact whole-line matches in the name column; the leading "0" stops stoi from
  // throwing on empty output and turns "2" into "02".
  return std::stoi("0" + Run("pactl list short sources | cut -f2 | grep -cx " + Quoted(name)));
}

int SoundServer::CountSinks(const std::string& name) const {
  return std::stoi("0" + Run("pactl list short sinks | cut -f2 | grep -cx " + Quoted(name)));
}

pid_t StartRecording(const SoundServer& server, const std::string& source, const std::string& file) {
  // A short latency, so that ending it loses no more than a few ms.
  return server.Spawn(
      "parec --device=" + source + " --raw --format=float32le --channels=1 --rate=48000 --latency-msec=10",
      file);
}

void EndProcess(pid_t pid) {
  if (pid <= 0) {
    return;
  }
  // Gives the process two seconds (200 polls of 10 ms) after SIGTERM, then sends SIGKILL and waits
  // without a limit.
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::vector<float> ReadRecording(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Trailing bytes that don't fill a float are dropped, and the bytes are read in host byte order.
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) {
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  }
  return samples;
}

double ToneLevel(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency,
                 int rate) {
  if (from >= samples.size()) {
    return 0.0;
  }
  count = std::min(count, samples.size() - from);
  // Goertzel recurrence at the target frequency, with w in radians per sample: 1000 Hz at 48000
  // gives about 0.131.
  const double w = 2.0 * M_PI * frequency / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s0 = samples[from + i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Takes the bin's power from the last two states, clamped at 0 against rounding, then scales it
  // by 2/count so a sine of amplitude A at this frequency reads about A.
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return count == 0 ? 0.0 : 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

}  // namespace tavrik::test
