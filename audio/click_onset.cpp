#include "audio/click_onset.h"

#include <cmath>

namespace tavrik {

ClickOnsets::ClickOnsets(int rate, float threshold, int quietFrames)
    : m_rate(rate), m_threshold(threshold), m_quietFrames(quietFrames) {}

std::int64_t ClickOnsets::SampleTimeNs(std::int64_t startNs, int index) const {
  return startNs + static_cast<std::int64_t>(index) * 1000000000LL / m_rate;
}

int ClickOnsets::Feed(const float* samples, int frames) {
  int onset = -1;
  for (int i = 0; i < frames; ++i) {
    const bool loud = std::fabs(samples[i]) > m_threshold;
    if (loud && m_quiet >= m_quietFrames && onset < 0) {
      onset = i;
    }
    m_quiet = loud ? 0 : m_quiet + 1;
  }
  return onset;
}

}  // namespace tavrik
