// The audio library over the mixer and the outputs: SDL's device list names
// the devices, and each is played by the output ChooseOutput picks, the
// board's own PipeWire node or SDL's output device. One output device is
// open at a time, and optionally a monitor output beside it; both play
// stereo float at the rate of their device.
//
// Two sides. The interface thread's: the mixers (a stream is made, played
// and stopped there at once) and SDL's device list, read between the
// opener's jobs or copied from the last. The opener's (OutputOpener, a
// thread of the library's own): SDL's audio, every output opened, watched
// and closed, and the copy of the list it leaves after each job. A mixer is made with its Init and handed to
// the opener to open its output; a press meanwhile plays as soon as the output pulls the mix.
#include "audio/audio_library.h"
#include "audio/mixer/silent_output.h"
#include "audio/mixer/stream_mixer.h"
#include "audio/output_choice.h"
#include "audio/platform/library/output_opener.h"
#include "audio/platform/pipewire/pipewire_output.h"
#include "audio/platform/pulse/pulse_server.h"
#include "audio/platform/sdl/sdl_output.h"
#include "log/log.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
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
OutputChoice ChosenOutput(const std::string& sdlDriver) {
  OutputFacts facts;
  const char* forced = std::getenv("TAVRIK_AUDIO_OUTPUT");
  facts.forced = forced != nullptr ? forced : "";
  facts.nodeUsable = PipeWireOutputUsable();
  facts.sdlDriver = sdlDriver;
  return ChooseOutput(facts);
}

// `name` as SDL lists it, or empty for the default device. `node`, when
// given, is the sink's name on the server, which the board's own node finds
// it by exactly.
std::unique_ptr<MixOutput> OpenOutput(const std::string& name, int periodFrames, StreamMixer& mixer,
                                      std::string* error, const std::string& node = {}) {
  if (ChosenOutput(SdlAudioDriver()).kind == OutputKind::PipeWireNode) {
    std::string why;
    bool noSink = false;
    if (auto output = OpenPipeWireOutput(node.empty() ? name : node, periodFrames, mixer, &why, &noSink)) {
      return output;
    }
    if (noSink && PipeWireDriver()) {
      // SDL's stream on the same server would wait for a sink, and SDL's
      // open with it, for as long as none comes: for ever when the server
      // restarts meanwhile. Nothing opens now; the watch looks again.
      LogWarning(LogCategory::Audio, "the board's own PipeWire node cannot play on " + Described(name) +
                                         " (" + why + "); nor can SDL's pipewire driver until there is one");
      if (error != nullptr) {
        *error = why;
      }
      return nullptr;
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
  explicit MixerAudioLibrary(const AudioLibraryOptions& options) : m_options(options) {
    // SDL's audio starts on the opener's thread, which makes every call of it
    // from then on. Waited for, as its device list is the library's first
    // answer.
    Post([this] { StartSdl(); });
    m_opener.Drain();
  }

  ~MixerAudioLibrary() override {
    // Outputs not opened yet never are; the one under way is awaited and
    // closed, and SDL's audio stops, when the opener ends (below).
    m_ending.store(true);
    CloseMonitor();
    Free();
    Post([this] {
      if (m_out.sdlReady) {
        StopSdlAudio();
        m_out.sdlReady = false;
      }
      // The opener's last SDL call: its thread ends next.
      ForgetSdlOnThisThread();
    });
  }

  bool Init(int device, int frequency) override {
    if (m_mixer != nullptr || frequency <= 0) {
      return false;
    }
    const SdlOutputList list = Listed();
    if (device == kNoSoundDevice) {
      auto mixer = MakeMixer(frequency, m_options.postMixHook, list);
      m_mixer = mixer;
      Post([this, mixer, frequency] {
        m_out.mixer = mixer;
        m_out.silent = std::make_unique<SilentOutput>(*mixer, PeriodFrames(SdlAudioDriver()), frequency);
        m_out.chosen.clear();
        m_out.chosenNode.clear();
        m_out.fellBack = false;
      });
      LogInfo(LogCategory::Audio, "output device 0 opened: it plays to nowhere");
      return true;
    }
    if (!list.running) {
      LogWarning(LogCategory::Audio, "no audio output: " + SdlError());
      return false;
    }
    if (device < kDefaultDevice || device > static_cast<int>(list.names.size())) {
      LogWarning(LogCategory::Audio, "output device " + std::to_string(device) + " does not exist");
      return false;
    }
    const std::string name = device > 0 ? list.names[static_cast<std::size_t>(device - 1)] : "";
    auto mixer = MakeMixer(MixFrequency(list, name, frequency), m_options.postMixHook, list);
    m_mixer = mixer;
    Post([this, mixer, name, device] {
      if (!m_ending.load()) {
        OpenChosen(mixer, name, device);
      }
    });
    return true;
  }

  bool InitNamed(const std::string& node, const std::string& listed, int frequency) override {
    if (m_mixer != nullptr || frequency <= 0 || node.empty() || listed.empty()) {
      return false;
    }
    const SdlOutputList list = Listed();
    if (!list.running) {
      LogWarning(LogCategory::Audio, "no audio output: " + SdlError());
      return false;
    }
    auto mixer =
        MakeMixer(MixFrequency(list, ListedOutputName(list, listed), frequency), m_options.postMixHook, list);
    m_mixer = mixer;
    m_change.store(OutputChange::None);
    Post([this, mixer, node, listed] {
      if (!m_ending.load()) {
        OpenNamed(mixer, node, listed);
      }
    });
    return true;
  }

  bool Free() override {
    if (m_mixer == nullptr) {
      return false;
    }
    // The streams go now; the output, and the mixer with it, on the opener's
    // thread, once an open under way is over.
    m_mixer->ReleaseAll();
    m_mixer.reset();
    if (m_monitorMixer != nullptr) {
      m_monitorMixer->ReleaseAll();
    }
    m_mirrors.clear();
    m_closing.fetch_add(1);
    Post([this] {
      SetOutput(nullptr);  // returns once the callback has finished
      m_out.silent.reset();
      m_out.mixer.reset();
      m_closing.fetch_sub(1);
    });
    return true;
  }

  bool GetDeviceInfo(int device, AudioDeviceInfo* info) override {
    if (info == nullptr) {
      return false;
    }
    std::unique_lock sdl(m_sdlLock, std::defer_lock);
    if (TakeSdl(sdl)) {
      const char* name = m_out.sdlReady ? OutputDeviceName(device) : nullptr;
      if (name == nullptr) {
        return false;
      }
      info->name = name;
      return true;
    }
    // The copy is as fresh as the opener's last job: a look is asked for,
    // and a call after it sees what SDL lists then.
    RequestList();
    const std::lock_guard lock(m_listLock);
    if (!m_list.running || device < 1 || device > static_cast<int>(m_list.names.size())) {
      return false;
    }
    info->name = m_list.names[static_cast<std::size_t>(device - 1)];
    return true;
  }

  StreamHandle StreamCreateFile(const std::string& path) override {
    // A press on a device that has gone is looked at now, without waiting
    // for the next look; its stream plays on the default as soon as that
    // pulls the mix.
    RequestWatch();
    DropFailedMonitor();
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
    const StreamHandle mirror = MirrorOf(stream);
    if (mirror != 0) {
      m_monitorMixer->Play(mirror, restart);
    }
    // An output that let go of its device while nothing played takes it
    // back now. (Never a wait for the server: the node asks for its links
    // again under its loop's lock, which no open holds.)
    const std::lock_guard lock(m_liveLock);
    if (m_live != nullptr) {
      m_live->Wake();
    }
    if (m_liveMonitor != nullptr && mirror != 0) {
      m_liveMonitor->Wake();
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

  // True once the device is listed; its output opens on the opener's
  // thread, and one that cannot open is dropped with a line in the log.
  bool OpenMonitor(int device) override {
    CloseMonitor();
    const SdlOutputList list = Listed();
    if (!list.running || device < 1 || device > static_cast<int>(list.names.size())) {
      LogWarning(LogCategory::Audio, "monitor device " + std::to_string(device) + " does not exist");
      return false;
    }
    const std::string name = list.names[static_cast<std::size_t>(device - 1)];
    auto mixer = MakeMixer(MixFrequency(list, name, kOutputFrequency), {}, list);
    m_monitorMixer = mixer;
    const int generation = ++m_monitorGeneration;
    Post([this, mixer, name, generation] {
      if (m_ending.load()) {
        return;
      }
      m_out.monitorMixer = mixer;
      m_out.monitorName = name;
      if (!OpenMonitorOutput()) {
        m_out.monitorMixer.reset();
        m_out.monitorName.clear();
        m_monitorFailed.store(generation);
      }
    });
    return true;
  }

  void CloseMonitor() override {
    if (m_monitorMixer == nullptr) {
      return;
    }
    m_monitorMixer->ReleaseAll();
    m_monitorMixer.reset();
    m_mirrors.clear();
    Post([this] {
      SetMonitorOutput(nullptr);
      m_out.monitorMixer.reset();
      m_out.monitorName.clear();
    });
  }

  // Tells what the opener's looks found since the last call, and asks for
  // the next look.
  OutputChange WatchOutput() override {
    RequestWatch();
    DropFailedMonitor();
    return m_change.exchange(OutputChange::None);
  }

  bool TakeMonitorLost() override { return m_monitorLost.exchange(false); }

  // Told once, and only for the monitor asked for last.
  bool TakeMonitorFailed() override {
    DropFailedMonitor();
    const int failed = m_monitorFailed.load();
    if (failed == 0 || failed != m_monitorGeneration || failed == m_monitorFailedTold) {
      return false;
    }
    m_monitorFailedTold = failed;
    return true;
  }

  void SetServerFrequency(int frequency) override { m_options.serverFrequency = frequency; }

private:
  // ---- the interface thread's side ----

  std::shared_ptr<StreamMixer> MakeMixer(int frequency, std::function<void(const float*, int)> hook,
                                         const SdlOutputList& list) const {
    return std::make_shared<StreamMixer>(PeriodFrames(list.driver), frequency, std::move(hook),
                                         m_options.underruns, &RaiseToDevicePriority);
  }

  // The board's own node plays at the graph's rate, the server's clock rate;
  // SDL at the device's.
  int MixFrequency(const SdlOutputList& list, const std::string& name, int requested) const {
    if (ChosenOutput(list.driver).kind == OutputKind::PipeWireNode && m_options.serverFrequency > 0) {
      return m_options.serverFrequency;
    }
    return OutputFrequency(list, name, requested, m_options.serverFrequency);
  }

  // Either thread: the options' periods never change.
  int PeriodFrames(const std::string& sdlDriver) const {
    return ChosenOutput(sdlDriver).serverPeriod ? m_options.serverPeriodFrames : m_options.periodFrames;
  }

  StreamHandle MirrorOf(StreamHandle stream) const {
    const auto found = m_mirrors.find(stream);
    return found != m_mirrors.end() && m_monitorMixer != nullptr ? found->second : 0;
  }

  // SDL's device list as it is now, or, while the opener is busy, as its
  // last job left it.
  SdlOutputList Listed() {
    std::unique_lock sdl(m_sdlLock, std::defer_lock);
    if (TakeSdl(sdl)) {
      SdlOutputList list = m_out.sdlReady ? ListSdlOutputs() : SdlOutputList{};
      const std::lock_guard lock(m_listLock);
      m_list = list;
      return list;
    }
    RequestList();
    const std::lock_guard lock(m_listLock);
    return m_list;
  }

  // SDL's audio is called by one thread at a time: the opener holds
  // m_sdlLock while it runs a job, and the interface thread reads SDL's
  // list itself (as the opener would, and never opening or closing) only
  // while it holds the lock. Between jobs it takes it at once; at the end
  // of one (a close takes a millisecond or so, an SDL device up to a
  // period) it waits for it 20 ms at most; an open that waits on the
  // server is never waited for, and after a wait in vain none is tried for
  // a second: the list is then the copy the last job left.
  //
  // The wait is a try every millisecond rather than a timed lock: a timed
  // lock on the monotonic clock is pthread_mutex_clocklock, which
  // ThreadSanitizer does not follow (it then reports the unlock as one of a
  // lock never taken), and one on the wall clock waits on for as long as
  // the clock is set back.
  bool TakeSdl(std::unique_lock<std::mutex>& sdl) {
    if (sdl.try_lock()) {
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < m_noWaitUntil) {
      return false;
    }
    const auto until = now + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (sdl.try_lock()) {
        return true;
      }
    }
    m_noWaitUntil = now + std::chrono::seconds(1);
    return false;
  }

  std::string SdlError() const {
    const std::lock_guard lock(m_listLock);
    return m_sdlError;
  }

  // One look at a time is queued; a look asked for while one waits is that one.
  void RequestWatch() {
    if (!m_watchQueued.exchange(true)) {
      Post([this] {
        m_watchQueued.store(false);
        // An output that is to close is not looked at: the device it
        // loses meanwhile (the virtual output removed once it is closed)
        // is not a loss.
        if (!m_ending.load() && m_closing.load() == 0) {
          Watch();
        }
      });
    }
  }

  void RequestList() {
    if (!m_listQueued.exchange(true)) {
      Post([this] { m_listQueued.store(false); });  // every job leaves a fresh copy
    }
  }

  // A monitor whose output could not be opened makes no more twins.
  void DropFailedMonitor() {
    if (m_monitorMixer != nullptr && m_monitorFailed.load() == m_monitorGeneration) {
      m_monitorMixer->ReleaseAll();
      m_monitorMixer.reset();
      m_mirrors.clear();
    }
  }

  // Every job leaves behind a copy of SDL's device list for the interface
  // thread.
  void Post(std::function<void()> job) {
    m_opener.Post([this, job = std::move(job)] {
      const std::lock_guard sdl(m_sdlLock);
      job();
      SdlOutputList list = m_out.sdlReady ? ListSdlOutputs() : SdlOutputList{};
      const std::lock_guard lock(m_listLock);
      m_list = std::move(list);
    });
  }

  // ---- the opener's side ----

  void StartSdl() {
    m_out.sdlReady = StartSdlAudio();
    const std::string error = m_out.sdlReady ? std::string() : SdlAudioError();
    const std::lock_guard lock(m_listLock);
    m_sdlError = error;
  }

  // The output as it is now, seen by the interface thread for its wakes;
  // the one before goes first (one output pulls a mixer at a time).
  void SetOutput(std::unique_ptr<MixOutput> output) { Swap(&m_out.output, &m_live, std::move(output)); }

  void SetMonitorOutput(std::unique_ptr<MixOutput> output) {
    Swap(&m_out.monitorOutput, &m_liveMonitor, std::move(output));
  }

  void Swap(std::unique_ptr<MixOutput>* held, MixOutput** live, std::unique_ptr<MixOutput> output) {
    {
      const std::lock_guard lock(m_liveLock);
      *live = nullptr;
    }
    held->reset();
    *held = std::move(output);
    const std::lock_guard lock(m_liveLock);
    *live = held->get();
  }

  int OpenerPeriodFrames() const { return PeriodFrames(SdlAudioDriver()); }

  // Init's device: on a device that cannot be opened the default plays,
  // and the stored choice stays as it is.
  void OpenChosen(const std::shared_ptr<StreamMixer>& mixer, const std::string& name, int device) {
    SetOutput(nullptr);
    m_out.silent.reset();
    m_out.mixer = mixer;
    m_out.chosen = name;
    m_out.chosenNode.clear();
    m_out.fellBack = false;
    m_out.listRenewed = false;
    NoteServer();
    std::string error;
    auto output = OpenOutput(name, OpenerPeriodFrames(), *mixer, &error);
    if (output == nullptr) {
      LogWarning(LogCategory::Audio, "cannot open output device " + std::to_string(device) + " (" +
                                         Described(name) + "): " + error);
      if (!name.empty()) {
        LogWarning(LogCategory::Audio, "playing on the system's default device instead");
        m_out.chosen.clear();
      }
      StandIn();
      if (m_out.output == nullptr) {
        Tell(OutputChange::NoOutput);
      }
      return;
    }
    SetOutput(std::move(output));
    LogOpened("output device " + std::to_string(device), *m_out.output);
  }

  void OpenNamed(const std::shared_ptr<StreamMixer>& mixer, const std::string& node,
                 const std::string& listed) {
    SetOutput(nullptr);
    m_out.silent.reset();
    m_out.mixer = mixer;
    m_out.chosen = listed;
    m_out.chosenNode = node;
    m_out.listRenewed = false;
    NoteServer();
    // A device made a moment ago (by the voice devices' thread, just
    // before) may not be in the graph yet: the node looks for it again for
    // half a second before the default stands in, unless a close is asked
    // for meanwhile.
    for (int look = 0; look < 10 && ChosenOutput(SdlAudioDriver()).kind == OutputKind::PipeWireNode; ++look) {
      std::string why;
      bool noSink = false;
      SetOutput(OpenPipeWireOutput(node, OpenerPeriodFrames(), *mixer, &why, &noSink));
      if (m_out.output != nullptr) {
        m_out.fellBack = false;
        LogOpened("output device", *m_out.output, listed);
        return;
      }
      if (!noSink || m_closing.load() > 0 || m_ending.load()) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string error;
    SetOutput(OpenOutput(listed, OpenerPeriodFrames(), *mixer, &error, node));
    if (m_out.output != nullptr) {
      m_out.fellBack = false;
      LogOpened("output device", *m_out.output, listed);
      return;
    }
    // Not there yet: taken at the first look that finds it.
    LogWarning(LogCategory::Audio, "output device " + listed + " (" + node + ") is not there yet (" + error +
                                       "); the system's default plays until it is");
    StandIn();
    m_out.fellBack = true;
  }

  bool OpenMonitorOutput() {
    std::string error;
    SetMonitorOutput(OpenOutput(m_out.monitorName, OpenerPeriodFrames(), *m_out.monitorMixer, &error));
    if (m_out.monitorOutput == nullptr) {
      LogWarning(LogCategory::Audio, "cannot open monitor device " + m_out.monitorName + ": " + error);
      return false;
    }
    LogOpened("monitor device", *m_out.monitorOutput);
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

  void Tell(OutputChange change) { m_change.store(change); }

  // The output the board chose has gone: the default plays the same mix,
  // the sound that plays goes on there. Then, while the default stands in,
  // the chosen device is looked for by its name. An output lost while its
  // device is still there (a link of the board's removed) is opened again at
  // once. A sound server that went away takes SDL's connection with it:
  // once a server answers again, SDL's audio starts afresh on it.
  void Watch() {
    if (m_out.mixer == nullptr || !m_out.sdlReady) {
      return;
    }
    StreamMixer& mixer = *m_out.mixer;
    if (m_out.output != nullptr && m_out.output->Lost()) {
      const bool serverGone = m_out.output->ServerGone() || ServerRestarted();
      const bool unlinked = m_out.output->OnlyUnlinked();
      LogWarning(LogCategory::Audio, "output device " + Described(m_out.output->name()) +
                                         (serverGone                     ? " went with the sound server"
                                          : unlinked                     ? " was unlinked"
                                          : m_out.output->name().empty() ? " changed or was lost"
                                                                         : " was lost"));
      const std::string sink = m_out.output->name();
      SetOutput(nullptr);
      if (serverGone) {
        m_out.serverGone = true;
      } else if (unlinked) {
        SetOutput(OpenOwnNode(sink, mixer));
        if (m_out.output != nullptr) {
          LogOpened("output device, linked again,", *m_out.output, m_out.chosen);
          return;
        }
      }
      if (!m_out.serverGone) {
        StandIn();
        // Nothing opens and no server answers: it went, whatever the
        // output could tell.
        m_out.serverGone = m_out.output == nullptr && !ServerAnswers();
      } else {
        m_out.silent = std::make_unique<SilentOutput>(mixer, OpenerPeriodFrames(), mixer.outputFrequency());
      }
      if (m_out.serverGone) {
        m_out.fellBack = true;
        Tell(OutputChange::ServerLost);
      } else if (!m_out.chosen.empty() || m_out.output == nullptr) {
        m_out.fellBack = true;
        Tell(OutputChange::Lost);
      }
    } else if (m_out.serverGone) {
      if (ServerAnswers()) {
        RestartSdl();
        m_out.serverGone = false;
        m_out.listRenewed = true;
        // The chosen device is looked for at once, on the new connection.
        if (!m_out.chosen.empty() && ListedOutputName(m_out.chosen).empty()) {
          m_out.silent.reset();
          StandIn();
        }
      }
    } else if (m_out.fellBack &&
               (m_out.chosen.empty() ? OutputDeviceCount() > 0 : !ListedOutputName(m_out.chosen).empty())) {
      // One output pulls the mix at a time: the stand-in goes first.
      SetOutput(nullptr);
      m_out.silent.reset();
      SetOutput(OpenOutput(m_out.chosen, OpenerPeriodFrames(), mixer, nullptr, m_out.chosenNode));
      if (m_out.output != nullptr) {
        m_out.fellBack = false;
        m_out.listRenewed = false;
        // A loss not told yet is not told at all.
        OutputChange untold = OutputChange::None;
        if (!m_change.compare_exchange_strong(untold, OutputChange::Returned)) {
          m_change.store(OutputChange::None);
        }
        LogInfo(LogCategory::Audio, "output device " + Described(m_out.chosen) + " is back");
      } else {
        StandIn();
      }
    } else if (m_out.fellBack && !m_out.chosen.empty() && !m_out.listRenewed && ServerAnswers()) {
      // Awaited and not listed: SDL's list may be the one of a server that
      // restarted under it, which lists nothing new. Started afresh once,
      // SDL lists what the server has now.
      m_out.listRenewed = true;
      RestartSdl();
      m_out.silent.reset();
      StandIn();
    }
    WatchMonitor();
  }

  void WatchMonitor() {
    MixOutput* monitor = m_out.monitorOutput.get();
    if (monitor != nullptr && monitor->Lost() && monitor->OnlyUnlinked()) {
      // Its device is still there (a link of the board's removed): linked
      // again at once, unsaid.
      const std::string sink = monitor->name();
      SetMonitorOutput(nullptr);
      SetMonitorOutput(OpenOwnNode(sink, *m_out.monitorMixer));
      if (m_out.monitorOutput == nullptr) {
        m_monitorLost.store(true);  // gone after all: told, and awaited as below
      }
    } else if (monitor != nullptr && monitor->Lost()) {
      LogWarning(LogCategory::Audio,
                 "monitor device " + m_out.monitorName + " was lost; the monitor is silent until it returns");
      SetMonitorOutput(nullptr);
      // Told with the server's going, when that is why.
      if (!m_out.serverGone) {
        m_monitorLost.store(true);
      }
    } else if (monitor == nullptr && m_out.monitorMixer != nullptr && !m_out.serverGone &&
               OutputDeviceNumber(m_out.monitorName) > 0) {
      OpenMonitorOutput();
    }
  }

  // The board's own node on the sink it played on (as the lost output
  // named it), or null; never SDL, whose list may lag behind the graph.
  std::unique_ptr<MixOutput> OpenOwnNode(const std::string& sink, StreamMixer& mixer) const {
    std::string why;
    return OpenPipeWireOutput(sink, OpenerPeriodFrames(), mixer, &why);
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
    m_out.serverInstance =
        SdlAudioDriver() == "pulseaudio" ? PulseServerInstance(kServerLook) : std::optional<std::uint32_t>();
  }

  // True when the output was lost because its PulseAudio server went: none
  // answers, or another start of it does.
  bool ServerRestarted() const {
    return m_out.serverInstance.has_value() && PulseServerInstance(kServerLook) != m_out.serverInstance;
  }

  // Every SDL device closes with SDL's audio; the mixers stay, and so do
  // their streams.
  void RestartSdl() {
    SetOutput(nullptr);
    SetMonitorOutput(nullptr);
    StopSdlAudio();
    StartSdl();
    NoteServer();
    const std::string driver = m_out.sdlReady ? SdlAudioDriver() : std::string();
    LogInfo(LogCategory::Audio, "the sound server answers again; SDL's audio started afresh with " +
                                    (driver.empty() ? std::string("no driver") : driver));
  }

  // The system's default device plays the mix, or, when it cannot, nothing
  // does and the streams run on in silence.
  void StandIn() {
    std::string error;
    SetOutput(OpenOutput("", OpenerPeriodFrames(), *m_out.mixer, &error));
    if (m_out.output == nullptr) {
      LogWarning(LogCategory::Audio, "the system's default output device cannot be opened: " + error);
      m_out.silent =
          std::make_unique<SilentOutput>(*m_out.mixer, OpenerPeriodFrames(), m_out.mixer->outputFrequency());
    }
  }

  // The interface thread's.
  AudioLibraryOptions m_options;
  std::shared_ptr<StreamMixer> m_mixer;
  std::shared_ptr<StreamMixer> m_monitorMixer;  // a twin of every stream; see OpenMonitor
  std::unordered_map<StreamHandle, StreamHandle> m_mirrors;
  int m_monitorGeneration = 0;  // the monitor OpenMonitor asked for last
  int m_monitorFailedTold = 0;  // the last whose failure TakeMonitorFailed told

  // What crosses: the list SDL had at the opener's last job; the outputs
  // that pull the mixes now, for the wakes of a play (held only to wake
  // them, or to swap them); what the looks found; the jobs queued.
  std::mutex m_sdlLock;                                 // see TakeSdl
  std::chrono::steady_clock::time_point m_noWaitUntil;  // the interface thread's
  mutable std::mutex m_listLock;
  SdlOutputList m_list;
  std::string m_sdlError;  // why SDL's audio did not start
  std::mutex m_liveLock;
  MixOutput* m_live = nullptr;
  MixOutput* m_liveMonitor = nullptr;
  std::atomic<OutputChange> m_change{OutputChange::None};
  std::atomic<bool> m_monitorLost{false};
  std::atomic<int> m_monitorFailed{0};  // a monitor whose output could not be opened
  std::atomic<bool> m_watchQueued{false};
  std::atomic<bool> m_listQueued{false};
  std::atomic<bool> m_ending{false};
  std::atomic<int> m_closing{0};  // the output's closes asked for and not yet done

  // The opener's thread's (sdlReady is read by the interface thread too,
  // while it holds m_sdlLock).
  struct Outputs {
    bool sdlReady = false;
    std::shared_ptr<StreamMixer> mixer;
    std::unique_ptr<MixOutput> output;
    std::unique_ptr<SilentOutput> silent;
    std::string chosen;                           // the device Init opened by name; empty: the default
    std::string chosenNode;                       // its name on the server, when InitNamed chose it
    bool fellBack = false;                        // the default plays while the chosen one is gone
    bool serverGone = false;                      // nothing plays until a sound server answers
    bool listRenewed = false;                     // SDL started afresh while the chosen device was awaited
    std::optional<std::uint32_t> serverInstance;  // see NoteServer
    std::shared_ptr<StreamMixer> monitorMixer;
    std::unique_ptr<MixOutput> monitorOutput;
    std::string monitorName;
  };
  Outputs m_out;

  // Last, so that it ends first: every job it runs finds the rest here.
  OutputOpener m_opener;
};

}  // namespace

std::unique_ptr<AudioLibrary> CreateAudioLibrary(const AudioLibraryOptions& options) {
  return std::make_unique<MixerAudioLibrary>(options);
}

}  // namespace tavrik
