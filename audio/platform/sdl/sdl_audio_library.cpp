// The audio library over SDL2 (output and device list) and libsndfile
// (decoding). One output device is open at a time, and optionally a monitor
// output beside it; both play stereo float at the rate of their device.
#include "audio/audio_library.h"
#include "audio/platform/sdl/sdl_output.h"
#ifdef TAVRIK_PIPEWIRE_OUTPUT
#include "audio/platform/pipewire/pipewire_output.h"
#endif
#include "audio/platform/sdl/stream_mixer.h"
#include "log/log.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tavrik {

namespace {

// Device 0 has no output: a clock of our own pulls the mix at the device's
// pace, so streams run and end as they would on a real device. It also
// stands in while no device at all can be opened.
class SilentOutput {
public:
  SilentOutput(StreamMixer& mixer, int periodFrames, int frequency)
      : m_thread([this, &mixer, periodFrames, frequency] { Run(mixer, periodFrames, frequency); }) {}
  ~SilentOutput() {
    m_quit.store(true);
    m_thread.join();
  }

private:
  void Run(StreamMixer& mixer, int periodFrames, int frequency) {
    std::vector<float> buffer(static_cast<std::size_t>(periodFrames) * 2);
    const auto period = std::chrono::microseconds(static_cast<long long>(periodFrames) * 1000000 / frequency);
    auto next = std::chrono::steady_clock::now();
    while (!m_quit.load()) {
      mixer.Mix(buffer.data(), periodFrames);
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

std::string Described(const std::string& name) {
  return name.empty() ? std::string("the system's default") : name;
}

// Through a PipeWire server the board plays from a node of its own, which
// writes each period in the cycle that plays it; SDL's pipewire driver hands
// the server a period one cycle later. TAVRIK_AUDIO_OUTPUT=sdl keeps SDL's
// own output.
bool OwnPipeWireNode() {
#ifdef TAVRIK_PIPEWIRE_OUTPUT
  const char* chosen = std::getenv("TAVRIK_AUDIO_OUTPUT");
  return PipeWireDriver() && PipeWireOutputUsable() && (chosen == nullptr || std::strcmp(chosen, "sdl") != 0);
#else
  return false;
#endif
}

// The name SDL lists the device `name` under: `name` itself, or, while an
// older device of the same description is still listed, "name (2)"; empty
// when none is listed.
std::string ListedName(const std::string& name) {
  if (OutputDeviceNumber(name) > 0) {
    return name;
  }
  const int count = SDL_GetNumAudioDevices(0);
  const std::string suffixed = name + " (";
  for (int index = 0; index < count; ++index) {
    const char* listed = SDL_GetAudioDeviceName(index, 0);
    if (listed != nullptr && std::strncmp(listed, suffixed.c_str(), suffixed.size()) == 0) {
      return listed;
    }
  }
  return {};
}

// `name` as SDL lists it, or empty for the default device. `node`, when
// given, is the sink's name on the server, which the board's own node finds
// it by exactly.
std::unique_ptr<MixOutput> OpenOutput(const std::string& name, int periodFrames, StreamMixer& mixer,
                                      std::string* error, const std::string& node = {}) {
#ifdef TAVRIK_PIPEWIRE_OUTPUT
  if (OwnPipeWireNode()) {
    std::string why;
    if (auto output = OpenPipeWireOutput(node.empty() ? name : node, periodFrames, mixer, &why)) {
      return output;
    }
    LogWarning(LogCategory::Audio, "the board's own PipeWire node cannot play on " + Described(name) + " (" +
                                       why + "); SDL opens it");
  }
#endif
  if (!node.empty()) {
    const std::string listed = ListedName(name);
    if (listed.empty()) {
      if (error != nullptr) {
        *error = "not listed";
      }
      return nullptr;
    }
    return SdlOutput::Open(listed, periodFrames, mixer, error);
  }
  return SdlOutput::Open(name, periodFrames, mixer, error);
}

class SdlAudioLibrary final : public AudioLibrary {
public:
  explicit SdlAudioLibrary(const AudioLibraryOptions& options) : m_options(options), m_sdlReady(StartSdl()) {}

  ~SdlAudioLibrary() override {
    CloseMonitor();
    Free();
    if (m_sdlReady) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }

  bool Init(int device, int frequency) override {
    if (m_mixer != nullptr || frequency <= 0) {
      return false;
    }
    if (device == kNoSoundDevice) {
      m_mixer = MakeMixer(frequency, m_options.postMixHook);
      m_silent = std::make_unique<SilentOutput>(*m_mixer, m_options.periodFrames, frequency);
      m_chosen.clear();
      LogInfo(LogCategory::Audio, "output device 0 opened: it plays to nowhere");
      return true;
    }
    if (!m_sdlReady) {
      LogWarning(LogCategory::Audio, std::string("no audio output: ") + SDL_GetError());
      return false;
    }
    const char* listed = OutputDeviceName(device);
    if (device < kDefaultDevice || (device > 0 && listed == nullptr)) {
      LogWarning(LogCategory::Audio, "output device " + std::to_string(device) + " does not exist");
      return false;
    }
    const std::string name = listed != nullptr ? listed : "";
    auto mixer = MakeMixer(MixFrequency(name, frequency), m_options.postMixHook);
    std::string error;
    auto output = OpenOutput(name, PeriodFrames(), *mixer, &error);
    if (output == nullptr) {
      LogWarning(LogCategory::Audio, "cannot open output device " + std::to_string(device) + " (" +
                                         Described(name) + "): " + error);
      return false;
    }
    m_mixer = std::move(mixer);
    m_output = std::move(output);
    m_chosen = name;
    m_chosenNode.clear();
    m_fellBack = false;
    m_listRenewed = false;
    LogOpened("output device " + std::to_string(device), *m_output);
    return true;
  }

  bool InitNamed(const std::string& node, const std::string& listed, int frequency) override {
    if (m_mixer != nullptr || frequency <= 0 || node.empty() || listed.empty()) {
      return false;
    }
    if (!m_sdlReady) {
      LogWarning(LogCategory::Audio, std::string("no audio output: ") + SDL_GetError());
      return false;
    }
    m_mixer = MakeMixer(MixFrequency(ListedName(listed), frequency), m_options.postMixHook);
    m_chosen = listed;
    m_chosenNode = node;
    m_change = OutputChange::None;
    m_listRenewed = false;
    std::string error;
    m_output = OpenOutput(listed, PeriodFrames(), *m_mixer, &error, node);
    if (m_output != nullptr) {
      m_fellBack = false;
      LogOpened("output device", *m_output, listed);
      return true;
    }
    // Not there yet: taken at the first look that finds it.
    LogWarning(LogCategory::Audio, "output device " + listed + " (" + node + ") is not there yet (" + error +
                                       "); the system's default plays until it is");
    StandIn();
    m_fellBack = true;
    return true;
  }

  bool Free() override {
    if (m_mixer == nullptr) {
      return false;
    }
    m_output.reset();  // returns once the callback has finished
    m_silent.reset();
    m_mixer->ReleaseAll();
    m_mixer.reset();
    if (m_monitorMixer != nullptr) {
      m_monitorMixer->ReleaseAll();
    }
    m_mirrors.clear();
    return true;
  }

  bool GetDeviceInfo(int device, AudioDeviceInfo* info) override {
    if (!m_sdlReady || info == nullptr) {
      return false;
    }
    const char* name = OutputDeviceName(device);
    if (name == nullptr) {
      return false;
    }
    info->name = name;
    return true;
  }

  StreamHandle StreamCreateFile(const std::string& path) override {
    // A press on a device that has gone plays on the default at once,
    // without waiting for the next look.
    Watch();
    if (m_mixer == nullptr) {
      return 0;
    }
    const StreamHandle handle = m_mixer->Create(path);
    if (handle != 0 && m_monitorMixer != nullptr) {
      if (const StreamHandle mirror = m_monitorMixer->Create(path)) {
        m_mirrors[handle] = mirror;
      }
    }
    return handle;
  }

  bool ChannelPlay(StreamHandle stream, bool restart) override {
    if (m_mixer == nullptr || !m_mixer->Play(stream, restart)) {
      return false;
    }
    // Right after the first: both start at their devices' next period.
    if (const StreamHandle mirror = MirrorOf(stream)) {
      m_monitorMixer->Play(mirror, restart);
    }
    // An output that let go of its device while nothing played takes it
    // back now.
    if (m_output != nullptr) {
      m_output->Wake();
    }
    if (m_monitorOutput != nullptr && MirrorOf(stream) != 0) {
      m_monitorOutput->Wake();
    }
    return true;
  }

  bool ChannelStop(StreamHandle stream) override {
    if (const StreamHandle mirror = MirrorOf(stream)) {
      m_monitorMixer->Stop(mirror);
    }
    return m_mixer != nullptr && m_mixer->Stop(stream);
  }

  bool StreamFree(StreamHandle stream) override {
    if (const StreamHandle mirror = MirrorOf(stream)) {
      m_monitorMixer->Release(mirror);
      m_mirrors.erase(stream);
    }
    return m_mixer != nullptr && m_mixer->Release(stream);
  }

  bool ChannelIsActive(StreamHandle stream) override {
    return m_mixer != nullptr && m_mixer->IsPlaying(stream);
  }

  bool ChannelSetAttribute(StreamHandle stream, ChannelAttribute attribute, float value) override {
    const auto set = [attribute, value](StreamMixer& mixer, StreamHandle handle) {
      return attribute == ChannelAttribute::Volume ? mixer.SetVolume(handle, value)
             : attribute == ChannelAttribute::Gain ? mixer.SetGain(handle, value)
                                                   : false;
    };
    if (const StreamHandle mirror = MirrorOf(stream)) {
      set(*m_monitorMixer, mirror);
    }
    return m_mixer != nullptr && set(*m_mixer, stream);
  }

  bool OpenMonitor(int device) override {
    CloseMonitor();
    const char* listed = m_sdlReady ? OutputDeviceName(device) : nullptr;
    if (listed == nullptr) {
      LogWarning(LogCategory::Audio, "monitor device " + std::to_string(device) + " does not exist");
      return false;
    }
    const std::string name = listed;
    m_monitorMixer = MakeMixer(MixFrequency(name, kOutputFrequency), {});
    m_monitorName = name;
    if (!OpenMonitorOutput()) {
      m_monitorMixer.reset();
      m_monitorName.clear();
      return false;
    }
    return true;
  }

  void CloseMonitor() override {
    m_monitorOutput.reset();
    if (m_monitorMixer != nullptr) {
      m_monitorMixer->ReleaseAll();
      m_monitorMixer.reset();
    }
    m_mirrors.clear();
    m_monitorName.clear();
  }

  OutputChange WatchOutput() override {
    Watch();
    return std::exchange(m_change, OutputChange::None);
  }

  bool TakeMonitorLost() override { return std::exchange(m_monitorLost, false); }

private:
  std::unique_ptr<StreamMixer> MakeMixer(int frequency, std::function<void(const float*, int)> hook) {
    return std::make_unique<StreamMixer>(PeriodFrames(), frequency, std::move(hook), m_options.underruns);
  }

  // The board's own node plays at the graph's rate, the server's clock rate;
  // SDL at the device's.
  int MixFrequency(const std::string& name, int requested) const {
    if (OwnPipeWireNode() && m_options.serverFrequency > 0) {
      return m_options.serverFrequency;
    }
    return OutputFrequency(name, requested, m_options.serverFrequency);
  }

  int PeriodFrames() const {
    // PipeWire runs its graph at the period its clients ask for; the others
    // keep theirs, and a smaller one would only cost wake-ups.
    return PipeWireDriver() ? m_options.serverPeriodFrames : m_options.periodFrames;
  }

  StreamHandle MirrorOf(StreamHandle stream) const {
    const auto found = m_mirrors.find(stream);
    return found != m_mirrors.end() && m_monitorMixer != nullptr ? found->second : 0;
  }

  bool OpenMonitorOutput() {
    std::string error;
    m_monitorOutput = OpenOutput(m_monitorName, PeriodFrames(), *m_monitorMixer, &error);
    if (m_monitorOutput == nullptr) {
      LogWarning(LogCategory::Audio, "cannot open monitor device " + m_monitorName + ": " + error);
      return false;
    }
    LogOpened("monitor device", *m_monitorOutput);
    return true;
  }

  void LogOpened(const std::string& what, const MixOutput& output, const std::string& shown = {}) const {
    if (LogEnabled(LogCategory::Audio, LogLevel::Info)) {
      LogInfo(LogCategory::Audio, what + " (" + Described(shown.empty() ? output.name() : shown) +
                                      ") opened through " + output.way() + ", " +
                                      std::to_string(output.frequency()) + " Hz, " +
                                      std::to_string(output.periodFrames()) + " frames a period");
    }
  }

  // The output the board chose has gone: the default plays the same mix,
  // the sound that plays goes on there. Then, while the default stands in,
  // the chosen device is looked for by its name. An output lost while its
  // device is still there (a link of the board's removed) is opened again at
  // once. A sound server that went away takes SDL's connection with it:
  // once a server answers again, SDL's audio starts afresh on it.
  void Watch() {
    if (m_mixer == nullptr || !m_sdlReady) {
      return;
    }
    if (m_output != nullptr && m_output->Lost()) {
      const bool serverGone = m_output->ServerGone();
      const bool unlinked = m_output->OnlyUnlinked();
      LogWarning(LogCategory::Audio, "output device " + Described(m_output->name()) +
                                         (serverGone                 ? " went with the sound server"
                                          : unlinked                 ? " was unlinked"
                                          : m_output->name().empty() ? " changed or was lost"
                                                                     : " was lost"));
      const std::string sink = m_output->name();
      m_output.reset();
      if (serverGone) {
        m_serverGone = true;
      } else if (unlinked) {
        m_output = OpenOwnNode(sink, *m_mixer);
        if (m_output != nullptr) {
          LogOpened("output device, linked again,", *m_output, m_chosen);
          return;
        }
      }
      if (!m_serverGone) {
        StandIn();
        // Nothing opens and no server answers: it went, whatever the
        // output could tell.
        m_serverGone = m_output == nullptr && !ServerAnswers();
      } else {
        m_silent = std::make_unique<SilentOutput>(*m_mixer, PeriodFrames(), m_mixer->outputFrequency());
      }
      if (m_serverGone) {
        m_fellBack = true;
        m_change = OutputChange::ServerLost;
      } else if (!m_chosen.empty() || m_output == nullptr) {
        m_fellBack = true;
        m_change = OutputChange::Lost;
      }
    } else if (m_serverGone) {
      if (ServerAnswers()) {
        RestartSdl();
        m_serverGone = false;
        m_listRenewed = true;
        // The chosen device is looked for at once, on the new connection.
        if (!m_chosen.empty() && ListedName(m_chosen).empty()) {
          m_silent.reset();
          StandIn();
        }
      }
    } else if (m_fellBack &&
               (m_chosen.empty() ? SDL_GetNumAudioDevices(0) > 0 : !ListedName(m_chosen).empty())) {
      // One output pulls the mix at a time: the stand-in goes first.
      m_output.reset();
      m_silent.reset();
      m_output = OpenOutput(m_chosen, PeriodFrames(), *m_mixer, nullptr, m_chosenNode);
      if (m_output != nullptr) {
        m_fellBack = false;
        m_listRenewed = false;
        m_change = m_change == OutputChange::None ? OutputChange::Returned : OutputChange::None;
        LogInfo(LogCategory::Audio, "output device " + Described(m_chosen) + " is back");
      } else {
        StandIn();
      }
    } else if (m_fellBack && !m_chosen.empty() && !m_listRenewed && ServerAnswers()) {
      // Awaited and not listed: SDL's list may be the one of a server that
      // restarted under it, which lists nothing new. Started afresh once,
      // SDL lists what the server has now.
      m_listRenewed = true;
      RestartSdl();
      m_silent.reset();
      StandIn();
    }
    if (m_monitorOutput != nullptr && m_monitorOutput->Lost() && m_monitorOutput->OnlyUnlinked()) {
      // Its device is still there (a link of the board's removed): linked
      // again at once, unsaid.
      const std::string sink = m_monitorOutput->name();
      m_monitorOutput.reset();
      m_monitorOutput = OpenOwnNode(sink, *m_monitorMixer);
      if (m_monitorOutput == nullptr) {
        m_monitorLost = true;  // gone after all: told, and awaited as below
      }
    } else if (m_monitorOutput != nullptr && m_monitorOutput->Lost()) {
      LogWarning(LogCategory::Audio,
                 "monitor device " + m_monitorName + " was lost; the monitor is silent until it returns");
      m_monitorOutput.reset();
      // Told with the server's going, when that is why.
      m_monitorLost = !m_serverGone;
    } else if (m_monitorOutput == nullptr && m_monitorMixer != nullptr && !m_serverGone &&
               OutputDeviceNumber(m_monitorName) > 0) {
      OpenMonitorOutput();
    }
  }

  // The board's own node on the sink it played on (as the lost output
  // named it), or null; never SDL, whose list may lag behind the graph.
  std::unique_ptr<MixOutput> OpenOwnNode(const std::string& sink, StreamMixer& mixer) const {
#ifdef TAVRIK_PIPEWIRE_OUTPUT
    std::string why;
    return OpenPipeWireOutput(sink, PeriodFrames(), mixer, &why);
#else
    (void)sink;
    (void)mixer;
    return nullptr;
#endif
  }

  static bool ServerAnswers() {
#ifdef TAVRIK_PIPEWIRE_OUTPUT
    return PipeWireServerAnswers(std::chrono::milliseconds(200));
#else
    return true;
#endif
  }

  // Every SDL device closes with SDL's audio; the mixers stay, and so do
  // their streams.
  void RestartSdl() {
    m_output.reset();
    m_monitorOutput.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_sdlReady = StartSdl();
    LogInfo(LogCategory::Audio,
            std::string("the sound server answers again; SDL's audio started afresh with ") +
                (m_sdlReady && SDL_GetCurrentAudioDriver() != nullptr ? SDL_GetCurrentAudioDriver()
                                                                      : "no driver"));
  }

  // The system's default device plays the mix, or, when it cannot, nothing
  // does and the streams run on in silence.
  void StandIn() {
    std::string error;
    m_output = OpenOutput("", PeriodFrames(), *m_mixer, &error);
    if (m_output == nullptr) {
      LogWarning(LogCategory::Audio, "the system's default output device cannot be opened: " + error);
      m_silent = std::make_unique<SilentOutput>(*m_mixer, PeriodFrames(), m_mixer->outputFrequency());
    }
  }

  static bool StartSdl() {
    // SDL would otherwise take over SIGINT and SIGTERM for an event queue
    // that nobody reads, and the board could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL 2.26 tries PulseAudio before PipeWire; PipeWire's own interface
    // plays a press twice as soon through a PipeWire server, and follows our
    // period. SDL_AUDIODRIVER still decides when it is set.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio,alsa", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      return true;
    }
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "", SDL_HINT_DEFAULT);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }

  AudioLibraryOptions m_options;
  bool m_sdlReady;
  std::unique_ptr<StreamMixer> m_mixer;
  std::unique_ptr<MixOutput> m_output;
  std::unique_ptr<SilentOutput> m_silent;
  std::string m_chosen;        // the device Init opened by name; empty: the default
  std::string m_chosenNode;    // its name on the server, when InitNamed chose it
  bool m_fellBack = false;     // the default plays while the chosen one is gone
  bool m_serverGone = false;   // nothing plays until a sound server answers
  bool m_listRenewed = false;  // SDL started afresh while the chosen device was awaited
  OutputChange m_change = OutputChange::None;
  // The monitor: a mixer of its own on its own device, with a twin of every
  // stream; see OpenMonitor.
  std::unique_ptr<StreamMixer> m_monitorMixer;
  std::unique_ptr<MixOutput> m_monitorOutput;
  std::string m_monitorName;
  bool m_monitorLost = false;
  std::unordered_map<StreamHandle, StreamHandle> m_mirrors;
};

}  // namespace

std::unique_ptr<AudioLibrary> CreateAudioLibrary(const AudioLibraryOptions& options) {
  return std::make_unique<SdlAudioLibrary>(options);
}

}  // namespace tavrik
