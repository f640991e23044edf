#pragma once

#include <cstdint>

namespace tavrik {

// When a sound starts in a recording, taken the same way wherever the board
// times itself (the latency self-test, the on-air benchmark): the first
// sample above a threshold after a stretch of quiet, dated by the capture's
// own clock. A captured buffer's first sample was taken at the start of the
// graph cycle that delivered it (CLOCK_MONOTONIC); each later one a sample
// period after the one before. Buffers are fed in the order they come, and
// each is dated by itself: a capture that misses cycles under load still
// dates every onset rightly.
class ClickOnsets {
public:
  // The quiet before an onset wherever the board times itself.
  static constexpr int kQuietMs = 50;

  // `rate` in Hz; `threshold` on the absolute sample value; `quietFrames`:
  // how many samples at or under it come before an onset.
  ClickOnsets(int rate, float threshold, int quietFrames);

  // One buffer of mono samples, after the one fed before. Returns the index
  // of the first onset in it, or -1 when none starts there.
  int Feed(const float* samples, int frames);

  // The time of sample `index` of a buffer begun at `startNs`.
  std::int64_t SampleTimeNs(std::int64_t startNs, int index) const;

  // Forgets the quiet seen so far: an onset needs a whole stretch of quiet
  // from now.
  void Restart() { m_quiet = 0; }

private:
  int m_rate;
  float m_threshold;
  int m_quietFrames;
  int m_quiet = 0;
};

}  // namespace tavrik
