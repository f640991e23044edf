// The audio library over the mixer and the outputs: SDL's device list names
// the devices, and each is played by the output ChooseOutput picks, the
// board's own PipeWire node or SDL's output device. One output device is
// open at a time, and optionally a monitor output beside it; both play
// stereo float at the rate of their device.
#include "audio/audio_library.h"
#include "audio/mixer/silent_output.h"
#include "audio/mixer/stream_mixer.h"
#include "audio/output_choice.h"
#include "audio/platform/pipewire/pipewire_output.h"
#include "audio/platform/pulse/pulse_server.h"
#include "audio/platform/sdl/sdl_output.h"
#include "log/log.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tavrik {

namespace {

// How long the watch waits for a sound server's answer.
constexpr std::chrono::milliseconds kServerLook(200);

std::string Described(const std::string& name) {
  return name.empty() ? std::string("the system's default") : name;
}

// The facts of the moment: SDL's driver changes when its audio starts again
// on a restarted server, and the node is ruled out once a graph ran at a
// rate other than the mixer's. TAVRIK_AUDIO_OUTPUT=sdl keeps SDL's own
// output.
OutputChoice ChosenOutput() {
  OutputFacts facts;
  const char* forced = std::getenv("TAVRIK_AUDIO_OUTPUT");
  facts.forced = forced != nullptr ? forced : "";
  facts.nodeUsable = PipeWireOutputUsable();
  facts.sdlDriver = SdlAudioDriver();
  return ChooseOutput(facts);
}

// `name` as SDL lists it, or empty for the default device. `node`, when
// given, is the sink's name on the server, which the board's own node finds
// it by exactly.
std::unique_ptr<MixOutput> OpenOutput(const std::string& name, int periodFrames, StreamMixer& mixer,
                                      std::string* error, const std::string& node = {}) {
  if (ChosenOutput().kind == OutputKind::PipeWireNode) {
    std::string why;
    if (auto output = OpenPipeWireOutput(node.empty() ? name : node, periodFrames, mixer, &why)) {
      return output;
    }
    LogWarning(LogCategory::Audio, "the board's own PipeWire node cannot play on " + Described(name) + " (" +
                                       why + "); SDL opens it");
  }
  if (!node.empty()) {
    const std::string listed = ListedOutputName(name);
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

class MixerAudioLibrary final : public AudioLibrary {
public:
  explicit MixerAudioLibrary(const AudioLibraryOptions& options)
      : m_options(options), m_sdlReady(StartSdlAudio()) {}

  ~MixerAudioLibrary() override {
    CloseMonitor();
    Free();
    if (m_sdlReady) {
      StopSdlAudio();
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
      LogWarning(LogCategory::Audio, "no audio output: " + SdlAudioError());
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
    NoteServer();
    LogOpened("output device " + std::to_string(device), *m_output);
    return true;
  }

  bool InitNamed(const std::string& node, const std::string& listed, int frequency) override {
    if (m_mixer != nullptr || frequency <= 0 || node.empty() || listed.empty()) {
      return false;
    }
    if (!m_sdlReady) {
      LogWarning(LogCategory::Audio, "no audio output: " + SdlAudioError());
      return false;
    }
    m_mixer = MakeMixer(MixFrequency(ListedOutputName(listed), frequency), m_options.postMixHook);
    m_chosen = listed;
    m_chosenNode = node;
    m_change = OutputChange::None;
    m_listRenewed = false;
    NoteServer();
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

  void SetServerFrequency(int frequency) override { m_options.serverFrequency = frequency; }

private:
  std::unique_ptr<StreamMixer> MakeMixer(int frequency, std::function<void(const float*, int)> hook) {
    return std::make_unique<StreamMixer>(PeriodFrames(), frequency, std::move(hook), m_options.underruns,
                                         &RaiseToDevicePriority);
  }

  // The board's own node plays at the graph's rate, the server's clock rate;
  // SDL at the device's.
  int MixFrequency(const std::string& name, int requested) const {
    if (ChosenOutput().kind == OutputKind::PipeWireNode && m_options.serverFrequency > 0) {
      return m_options.serverFrequency;
    }
    return OutputFrequency(name, requested, m_options.serverFrequency);
  }

  int PeriodFrames() const {
    return ChosenOutput().serverPeriod ? m_options.serverPeriodFrames : m_options.periodFrames;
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
      const bool serverGone = m_output->ServerGone() || ServerRestarted();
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
        if (!m_chosen.empty() && ListedOutputName(m_chosen).empty()) {
          m_silent.reset();
          StandIn();
        }
      }
    } else if (m_fellBack &&
               (m_chosen.empty() ? OutputDeviceCount() > 0 : !ListedOutputName(m_chosen).empty())) {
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
    std::string why;
    return OpenPipeWireOutput(sink, PeriodFrames(), mixer, &why);
  }

  // A PipeWire server, or one of the PulseAudio protocol alone (PulseAudio
  // itself, where SDL plays through its pulseaudio driver).
  static bool ServerAnswers() {
    return PipeWireServerAnswers(kServerLook) || PulseServerInstance(kServerLook).has_value();
  }

  // Which start of a PulseAudio server SDL's pulseaudio driver plays on. A
  // device SDL lost tells nothing of why; a server that went, even one back
  // by the time the board looks, has taken SDL's device list with it, and
  // the board's devices unless it makes them again.
  void NoteServer() {
    m_serverInstance =
        SdlAudioDriver() == "pulseaudio" ? PulseServerInstance(kServerLook) : std::optional<std::uint32_t>();
  }

  // True when the output was lost because its PulseAudio server went: none
  // answers, or another start of it does.
  bool ServerRestarted() const {
    return m_serverInstance.has_value() && PulseServerInstance(kServerLook) != m_serverInstance;
  }

  // Every SDL device closes with SDL's audio; the mixers stay, and so do
  // their streams.
  void RestartSdl() {
    m_output.reset();
    m_monitorOutput.reset();
    StopSdlAudio();
    m_sdlReady = StartSdlAudio();
    NoteServer();
    const std::string driver = m_sdlReady ? SdlAudioDriver() : std::string();
    LogInfo(LogCategory::Audio, "the sound server answers again; SDL's audio started afresh with " +
                                    (driver.empty() ? std::string("no driver") : driver));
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

  AudioLibraryOptions m_options;
  bool m_sdlReady;
  std::unique_ptr<StreamMixer> m_mixer;
  std::unique_ptr<MixOutput> m_output;
  std::unique_ptr<SilentOutput> m_silent;
  std::string m_chosen;                           // the device Init opened by name; empty: the default
  std::string m_chosenNode;                       // its name on the server, when InitNamed chose it
  bool m_fellBack = false;                        // the default plays while the chosen one is gone
  bool m_serverGone = false;                      // nothing plays until a sound server answers
  bool m_listRenewed = false;                     // SDL started afresh while the chosen device was awaited
  std::optional<std::uint32_t> m_serverInstance;  // see NoteServer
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
  return std::make_unique<MixerAudioLibrary>(options);
}

}  // namespace tavrik
