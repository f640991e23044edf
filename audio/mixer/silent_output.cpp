#include "audio/mixer/silent_output.h"

#include "audio/mixer/stream_mixer.h"

#include <chrono>
#include <cstddef>
#include <vector>

namespace tavrik {

SilentOutput::SilentOutput(StreamMixer& mixer, int periodFrames, int frequency)
    : m_thread([this, &mixer, periodFrames, frequency] { Run(mixer, periodFrames, frequency); }) {}

SilentOutput::~SilentOutput() {
  m_quit.store(true);
  m_thread.join();
}

void SilentOutput::Run(StreamMixer& mixer, int periodFrames, int frequency) {
  std::vector<float> buffer(static_cast<std::size_t>(periodFrames) * 2);
  const auto period = std::chrono::microseconds(static_cast<long long>(periodFrames) * 1000000 / frequency);
  auto next = std::chrono::steady_clock::now();
  while (!m_quit.load()) {
    mixer.Mix(buffer.data(), periodFrames);
    next += period;
    std::this_thread::sleep_until(next);
  }
}

}  // namespace tavrik
