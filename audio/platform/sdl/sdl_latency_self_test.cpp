// The latency self-test's ear where the PipeWire graph cannot record: SDL's
// capture, where the time of a captured sample is the time its buffer reached
// us less the samples that followed it there.
#include "audio/platform/sdl/sdl_latency_self_test.h"
#include "audio/click_onset.h"
#include "audio/latency_self_test.h"
#include "audio/platform/sdl/sdl_output.h"
#include "log/log.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

namespace {

using Clock = std::chrono::steady_clock;

// Low enough for a click at the lowest volume (0.8 at 1 %); the virtual
// microphone is digital silence between clicks.
constexpr float kThreshold = 0.004f;
constexpr int kClickRate = 48000;

// Written by the capture callback, read by the interface thread.
struct Listener {
  int rate = 0;
  int channels = 0;
  std::unique_ptr<ClickOnsets> onsets;
  std::vector<float> mono;
  std::atomic<std::int64_t> armedAt{0};  // ns since the clock's epoch; 0: not listening
  std::atomic<std::int64_t> heardAt{0};
};

std::int64_t Nanoseconds(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void SDLCALL Capture(void* userdata, Uint8* stream, int bytes) {
  const std::int64_t now = Nanoseconds(Clock::now());
  auto* listener = static_cast<Listener*>(userdata);
  const auto* samples = reinterpret_cast<const float*>(stream);
  const int frames = std::min(bytes / static_cast<int>(sizeof(float)) / listener->channels,
                              static_cast<int>(listener->mono.size()));
  for (int frame = 0; frame < frames; ++frame) {
    listener->mono[static_cast<std::size_t>(frame)] = samples[frame * listener->channels];
  }
  const int onset = listener->onsets->Feed(listener->mono.data(), frames);
  const std::int64_t armed = listener->armedAt.load();
  if (onset < 0 || armed == 0 || listener->heardAt.load() != 0) {
    return;
  }
  // The buffer's first sample was taken its length before it reached us.
  const std::int64_t at = listener->onsets->SampleTimeNs(
      now - static_cast<std::int64_t>(frames) * 1000000000 / listener->rate, onset);
  if (at >= armed) {
    listener->heardAt.store(at);
  }
}

// A click of 5 ms: one full-scale square period, then silence.
bool WriteClick(const std::string& path) {
  SF_INFO info{};
  info.samplerate = kClickRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  std::vector<float> samples(static_cast<std::size_t>(kClickRate / 200) * 2, 0.8f);
  samples.resize(samples.size() * 4, 0.0f);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
  sf_close(file);
  return true;
}

class SdlLatencySelfTest final : public LatencySelfTest {
public:
  SdlLatencySelfTest(std::string click, SDL_AudioDeviceID device, std::unique_ptr<Listener> listener)
      : m_click(std::move(click)), m_device(device), m_listener(std::move(listener)) {}
  ~SdlLatencySelfTest() override {
    SDL_CloseAudioDevice(m_device);  // the capture callback has ended when this returns
    std::error_code ignored;
    std::filesystem::remove(m_click, ignored);
  }

  const std::string& click() const override { return m_click; }
  bool Ready() const override { return true; }
  int periodFrames() const override { return 0; }
  int rate() const override { return m_listener->rate; }

  void Arm() override {
    m_listener->heardAt.store(0);
    m_armedAt = Nanoseconds(Clock::now());
    m_listener->armedAt.store(m_armedAt);
  }

  std::optional<double> HeardMs() const override {
    const std::int64_t heard = m_listener->heardAt.load();
    if (heard == 0) {
      return std::nullopt;
    }
    return static_cast<double>(heard - m_armedAt) / 1e6;
  }

  void Disarm() override { m_listener->armedAt.store(0); }

private:
  std::string m_click;
  SDL_AudioDeviceID m_device;
  std::unique_ptr<Listener> m_listener;  // read by the capture callback until the device closes
  std::int64_t m_armedAt = 0;
};

}  // namespace

std::string WriteSelfTestClick() {
  const std::string click = (std::filesystem::temp_directory_path() /
                             ("tavrik-click-" + std::to_string(Nanoseconds(Clock::now())) + ".wav"))
                                .string();
  if (!WriteClick(click)) {
    LogWarning(LogCategory::Audio, "the self-test cannot write its click to " + click);
    return {};
  }
  return click;
}

std::unique_ptr<LatencySelfTest> ListenThroughSdl(const std::string& click, const std::string& description) {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    std::filesystem::remove(click);
    return nullptr;
  }
  const std::string& microphone = description;
  auto listener = std::make_unique<Listener>();
  SDL_AudioSpec wanted{};
  wanted.freq = kClickRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = 128;
  wanted.callback = &Capture;
  wanted.userdata = listener.get();
  SDL_AudioSpec obtained{};
  WaitForDeviceListToSettle();
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(microphone.c_str(), 1, &wanted, &obtained, 0);
  if (id == 0) {
    LogWarning(LogCategory::Audio, "the self-test cannot listen to " + microphone + ": " + SDL_GetError());
    std::filesystem::remove(click);
    return nullptr;
  }
  SDL_LockAudioDevice(id);
  listener->rate = obtained.freq;
  listener->channels = obtained.channels;
  listener->onsets =
      std::make_unique<ClickOnsets>(obtained.freq, kThreshold, obtained.freq * ClickOnsets::kQuietMs / 1000);
  listener->mono.resize(static_cast<std::size_t>(obtained.samples) * 4);
  SDL_UnlockAudioDevice(id);
  SDL_PauseAudioDevice(id, 0);
  return std::make_unique<SdlLatencySelfTest>(click, id, std::move(listener));
}

}  // namespace tavrik
