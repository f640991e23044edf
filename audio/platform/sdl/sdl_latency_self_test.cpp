// The latency self-test over SDL's capture: the time of a captured sample is
// the time its buffer reached us less the samples that followed it there.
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
#include <thread>
#include <vector>

namespace tavrik {

namespace {

using Clock = std::chrono::steady_clock;

// Low enough for a click at the lowest volume (0.8 at 1 %); the virtual
// microphone is digital silence between clicks.
constexpr float kThreshold = 0.004f;
constexpr int kClickRate = 48000;
constexpr auto kWaitForClick = std::chrono::milliseconds(400);
constexpr auto kGap = std::chrono::milliseconds(120);

// Written by the capture callback, read by the interface thread.
struct Listener {
  int rate = 0;
  int channels = 0;
  std::atomic<std::int64_t> armedAt{0};  // ns since the clock's epoch; 0: not listening
  std::atomic<std::int64_t> heardAt{0};
};

std::int64_t Nanoseconds(Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void SDLCALL Capture(void* userdata, Uint8* stream, int bytes) {
  const std::int64_t now = Nanoseconds(Clock::now());
  auto* listener = static_cast<Listener*>(userdata);
  const std::int64_t armed = listener->armedAt.load();
  if (armed == 0 || listener->heardAt.load() != 0) {
    return;
  }
  const auto* samples = reinterpret_cast<const float*>(stream);
  const int frames = bytes / static_cast<int>(sizeof(float)) / listener->channels;
  for (int frame = 0; frame < frames; ++frame) {
    if (std::fabs(samples[frame * listener->channels]) > kThreshold) {
      const std::int64_t at = now - static_cast<std::int64_t>(frames - frame) * 1000000000 / listener->rate;
      if (at >= armed) {
        listener->heardAt.store(at);
      }
      return;
    }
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

}  // namespace

SelfTestResult MeasureTriggerToMicrophone(const std::string& microphone,
                                          const std::function<void(const std::string&)>& play, int clicks) {
  SelfTestResult result;
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
    return result;
  }
  const std::string click = (std::filesystem::temp_directory_path() /
                             ("tavrik-click-" + std::to_string(Nanoseconds(Clock::now())) + ".wav"))
                                .string();
  if (!WriteClick(click)) {
    return result;
  }
  Listener listener;
  SDL_AudioSpec wanted{};
  wanted.freq = kClickRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = 128;
  wanted.callback = &Capture;
  wanted.userdata = &listener;
  SDL_AudioSpec obtained{};
  WaitForDeviceListToSettle();
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(microphone.c_str(), 1, &wanted, &obtained, 0);
  if (id == 0) {
    LogWarning(LogCategory::Audio, "the self-test cannot listen to " + microphone + ": " + SDL_GetError());
    std::filesystem::remove(click);
    return result;
  }
  listener.rate = obtained.freq;
  listener.channels = obtained.channels;
  SDL_PauseAudioDevice(id, 0);
  std::this_thread::sleep_for(kGap);  // the capture runs before the first click
  std::vector<double> times;
  for (int i = 0; i < clicks; ++i) {
    listener.heardAt.store(0);
    const auto trigger = Clock::now();
    listener.armedAt.store(Nanoseconds(trigger));
    play(click);
    const auto deadline = trigger + kWaitForClick;
    while (listener.heardAt.load() == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    listener.armedAt.store(0);
    if (const std::int64_t heard = listener.heardAt.load(); heard != 0) {
      times.push_back(static_cast<double>(heard - Nanoseconds(trigger)) / 1e6);
    }
    std::this_thread::sleep_for(kGap);  // the click's tail passes
  }
  SDL_CloseAudioDevice(id);
  std::filesystem::remove(click);
  result.heard = static_cast<int>(times.size());
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    result.medianMs = times.size() % 2 == 1 ? times[times.size() / 2]
                                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2.0;
  }
  return result;
}

}  // namespace tavrik
