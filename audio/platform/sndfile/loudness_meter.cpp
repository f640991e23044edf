#include "audio/platform/sndfile/loudness_meter.h"

#include "audio/audio_library.h"
#include "audio/platform/sndfile/sound_file_decoder.h"

#include <SDL.h>
#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tavrik {

namespace {

constexpr std::size_t kPieceFrames = 1024;

struct StateFree {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

}  // namespace

std::optional<MeasuredLoudness> MeasureLoudness(const std::string& path,
                                                const std::function<bool()>& proceed) {
  auto decoder = SoundFileDecoder::Open(path, kOutputFrequency);
  if (decoder == nullptr) {
    return std::nullopt;
  }
  std::unique_ptr<ebur128_state, StateFree> state(
      ebur128_init(2, kOutputFrequency, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
  if (state == nullptr) {
    return std::nullopt;
  }
  std::vector<float> piece(kPieceFrames * 2);
  while (!decoder->AtEnd()) {
    if (!proceed()) {
      return std::nullopt;
    }
    const std::size_t got = decoder->Read(piece.data(), kPieceFrames);
    if (got > 0 && ebur128_add_frames_float(state.get(), piece.data(), got) != EBUR128_SUCCESS) {
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
  }
  MeasuredLoudness measured;
  if (ebur128_loudness_global(state.get(), &measured.integratedLufs) != EBUR128_SUCCESS) {
    return std::nullopt;
  }
  double peak = 0.0;
  for (unsigned channel = 0; channel < 2; ++channel) {
    double channelPeak = 0.0;
    if (ebur128_true_peak(state.get(), channel, &channelPeak) != EBUR128_SUCCESS) {
      return std::nullopt;
    }
    peak = std::max(peak, channelPeak);
  }
  measured.truePeakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
  return measured;
}

void LowerThreadPriority() {
#ifdef __linux__
  // Linux's idle class runs the thread only on a core that nothing else
  // wants, and a thread that wakes takes the core from it at once: a press,
  // the feeder and the device never wait behind a measurement. (At nice 19
  // alone a press took a third of a millisecond longer on the median.)
  const sched_param parameters{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) == 0) {
    return;
  }
#endif
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
}

}  // namespace tavrik
