#include "audio/platform/sdl/sdl_output.h"

#include "audio/mixer/stream_mixer.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace tavrik {

namespace {

std::vector<std::string> ListedDevices() {
  std::vector<std::string> names;
  for (const int capture : {0, 1}) {
    const int count = SDL_GetNumAudioDevices(capture);
    for (int index = 0; index < count; ++index) {
      const char* name = SDL_GetAudioDeviceName(index, capture);
      names.emplace_back(name != nullptr ? name : "");
    }
    names.emplace_back();  // between the two lists
  }
  return names;
}

// SDL's device thread: one period of the mix.
void SDLCALL PullMix(void* userdata, Uint8* stream, int bytes) {
  auto* mixer = static_cast<StreamMixer*>(userdata);
  mixer->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

void WaitForDeviceListToSettle() {
  if (!PipeWireDriver()) {
    return;
  }
  using Clock = std::chrono::steady_clock;
  constexpr auto kQuiet = std::chrono::milliseconds(50);
  const auto deadline = Clock::now() + std::chrono::milliseconds(500);
  std::vector<std::string> last = ListedDevices();
  auto since = Clock::now();
  while (Clock::now() - since < kQuiet && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> now = ListedDevices();
    if (now != last) {
      last = std::move(now);
      since = Clock::now();
    }
  }
}

std::unique_ptr<SdlOutput> SdlOutput::Open(const std::string& name, int periodFrames, StreamMixer& mixer,
                                           std::string* error) {
  SDL_AudioSpec wanted{};
  wanted.freq = mixer.outputFrequency();
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = static_cast<Uint16>(periodFrames);
  wanted.callback = &PullMix;
  wanted.userdata = &mixer;
  SDL_AudioSpec obtained{};
  if (!name.empty()) {
    WaitForDeviceListToSettle();
  }
  // No changes allowed: SDL converts to whatever the device wants, and the
  // mix always sees its own rate in stereo float.
  static_assert(sizeof(SDL_AudioDeviceID) == sizeof(std::uint32_t));
  const SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &wanted, &obtained, 0);
  if (id == 0) {
    if (error != nullptr) {
      *error = SDL_GetError();
    }
    return nullptr;
  }
  SDL_PauseAudioDevice(id, 0);
  return std::unique_ptr<SdlOutput>(new SdlOutput(id, name, obtained.freq, obtained.samples));
}

SdlOutput::SdlOutput(std::uint32_t id, std::string name, int frequency, int periodFrames)
    : m_id(id), m_name(std::move(name)), m_frequency(frequency), m_periodFrames(periodFrames) {}

SdlOutput::~SdlOutput() {
  SDL_CloseAudioDevice(m_id);
}

bool SdlOutput::Lost() const {
  return SDL_GetAudioDeviceStatus(m_id) == SDL_AUDIO_STOPPED;
}

std::string SdlOutput::way() const {
  const char* driver = SDL_GetCurrentAudioDriver();
  return std::string("SDL's ") + (driver != nullptr ? driver : "audio") + " driver";
}

bool StartSdlAudio() {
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

void StopSdlAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ForgetSdlOnThisThread() {
  SDL_TLSCleanup();
}

std::string SdlAudioError() {
  return SDL_GetError();
}

std::string SdlAudioDriver() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver != nullptr ? driver : "";
}

void RaiseToDevicePriority() {
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
}

bool SoundServerDriver() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver != nullptr &&
         (std::strcmp(driver, "pipewire") == 0 || std::strcmp(driver, "pulseaudio") == 0);
}

bool PipeWireDriver() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver != nullptr && std::strcmp(driver, "pipewire") == 0;
}

const char* OutputDeviceName(int device) {
  if (device < 1 || device > SDL_GetNumAudioDevices(0)) {
    return nullptr;
  }
  return SDL_GetAudioDeviceName(device - 1, 0);
}

int OutputDeviceNumber(const std::string& name) {
  const int count = SDL_GetNumAudioDevices(0);
  for (int index = 0; index < count; ++index) {
    const char* listed = SDL_GetAudioDeviceName(index, 0);
    if (listed != nullptr && name == listed) {
      return index + 1;
    }
  }
  return 0;
}

int OutputDeviceCount() {
  return SDL_GetNumAudioDevices(0);
}

std::string ListedOutputName(const std::string& name) {
  SdlOutputList list;
  const int count = SDL_GetNumAudioDevices(0);
  for (int index = 0; index < count; ++index) {
    const char* listed = SDL_GetAudioDeviceName(index, 0);
    list.names.emplace_back(listed != nullptr ? listed : "");
  }
  return ListedOutputName(list, name);
}

std::string ListedOutputName(const SdlOutputList& list, const std::string& name) {
  for (const std::string& listed : list.names) {
    if (listed == name) {
      return name;
    }
  }
  const std::string suffixed = name + " (";
  for (const std::string& listed : list.names) {
    if (listed.compare(0, suffixed.size(), suffixed) == 0) {
      return listed;
    }
  }
  return {};
}

SdlOutputList ListSdlOutputs() {
  SdlOutputList list;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver == nullptr || SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    return list;
  }
  list.running = true;
  list.driver = driver;
  const int count = SDL_GetNumAudioDevices(0);
  for (int index = 0; index < count; ++index) {
    const char* name = SDL_GetAudioDeviceName(index, 0);
    list.names.emplace_back(name != nullptr ? name : "");
    SDL_AudioSpec spec{};
    list.rates.push_back(SDL_GetAudioDeviceSpec(index, 0, &spec) == 0 ? spec.freq : 0);
  }
  SDL_AudioSpec spec{};
  char* defaultName = nullptr;
  if (SDL_GetDefaultAudioInfo(&defaultName, &spec, 0) == 0) {
    SDL_free(defaultName);
    list.defaultRate = spec.freq;
  }
  return list;
}

int OutputFrequency(const SdlOutputList& list, const std::string& name, int requested, int serverFrequency) {
  if (list.driver != "pipewire" && list.driver != "pulseaudio") {
    return requested;  // a card or a file: SDL converts, as it always did
  }
  int rate = 0;
  if (name.empty()) {
    rate = list.defaultRate;
  } else {
    for (std::size_t index = 0; index < list.names.size(); ++index) {
      if (list.names[index] == name) {
        rate = list.rates[index];
        break;
      }
    }
  }
  if (rate > 0) {
    return rate;
  }
  // PipeWire's SDL driver reports no rate for many sinks; the server's clock
  // rate is what it mixes at.
  return serverFrequency > 0 ? serverFrequency : requested;
}

}  // namespace tavrik
