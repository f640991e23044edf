#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace tavrik::test {

// Which server answers the PulseAudio protocol.
enum class SoundServerKind {
  PipeWire,    // pipewire, wireplumber and pipewire-pulse
  PulseAudio,  // PulseAudio itself, with the modules a desktop's loads
};

// A headless sound server of a test's own, with no sound card: a private
// session bus (WirePlumber needs one), then either pipewire, wireplumber and
// pipewire-pulse, or pulseaudio alone, started in that order in `runtime` and
// ended by their process ids, last first. Sinks made with AddSink stand in
// for a chat, headphones or a microphone.
class SoundServer {
public:
  // `runtime`: an empty folder that becomes XDG_RUNTIME_DIR (mode 700).
  explicit SoundServer(std::string runtime, SoundServerKind kind = SoundServerKind::PipeWire);
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // True once the server answers PulseAudio clients (and, on PipeWire,
  // WirePlumber runs).
  bool Start();
  void Stop();
  // Ends the server's processes (pipewire-pulse, wireplumber and pipewire,
  // or pulseaudio), as a crash or a restart of the user's sound service
  // does, and starts them again (the session bus stays); true once the
  // server answers again.
  bool Restart();

  // What a client of this server needs in its environment. The server and
  // its clients share a configuration folder of their own
  // (XDG_CONFIG_HOME), never the machine's.
  std::map<std::string, std::string> Environment() const;
  // Runs a command line with that environment; its output without the last newline.
  std::string Run(const std::string& command) const;
  // A process with that environment (stdout to `output` when given); its id.
  pid_t Spawn(const std::string& command, const std::string& output = "") const;

  // Stops the PulseAudio protocol's server (pipewire-pulse or pulseaudio)
  // where it stands (true), as a server that hangs:
  // its clients connect, and wait for answers that do not come until it goes
  // on (false).
  void HangPulse(bool hang) const;
  // The same for pipewire itself, the graph: every client's round trip
  // waits until it goes on.
  void HangGraph(bool hang) const;

  // A null sink `name` described as `description`; its module's index.
  std::string AddSink(const std::string& name, const std::string& description) const;
  // A microphone `name` made from sink `sink`'s monitor.
  std::string AddMicrophone(const std::string& name, const std::string& sink) const;
  // How many sources (or sinks) carry exactly this name.
  int CountSources(const std::string& name) const;
  int CountSinks(const std::string& name) const;

  // The server's processes, pipewire first, then wireplumber and
  // pipewire-pulse, or pulseaudio alone (-1 for one that ended).
  std::vector<pid_t> ServerPids() const {
    return m_pids.size() > 1 ? std::vector<pid_t>(m_pids.begin() + 1, m_pids.end()) : std::vector<pid_t>{};
  }

  SoundServerKind kind() const { return m_kind; }
  const std::string& runtime() const { return m_runtime; }
  // XDG_CONFIG_HOME of the server and its clients.
  std::string config() const { return m_runtime + "/config"; }
  // Why Start failed, with the output of the server's processes.
  const std::string& failure() const { return m_failure; }

private:
  pid_t Launch(const std::vector<std::string>& argv, const std::string& log);
  // Starts pipewire, then wireplumber and pipewire-pulse, or pulseaudio,
  // and waits for them.
  bool StartServer();
  bool StartPulseAudio();
  // Keeps why Start failed, with the tail of each process's log; false.
  bool Fail(const std::string& reason);

  std::string m_runtime;
  SoundServerKind m_kind;
  std::vector<pid_t> m_pids;  // in the order started
  std::string m_failure;
};

// Records `source` as 48 kHz mono float into `file` until ended by its id.
pid_t StartRecording(const SoundServer& server, const std::string& source, const std::string& file);
// Ends a process started by Spawn or StartRecording and waits for it.
void EndProcess(pid_t pid);
// 48 kHz mono float samples of a recording.
std::vector<float> ReadRecording(const std::string& file);
// The level of a sine of `frequency` Hz in `samples` (an amplitude, 0 to 1),
// by the Goertzel filter over the whole span.
double ToneLevel(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency,
                 int rate = 48000);

}  // namespace tavrik::test
