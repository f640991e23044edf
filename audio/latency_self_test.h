#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrik {

// The latency self-test's ear: a short click written to a file of its own
// and a capture of the microphone that takes the time of the click's first
// sample. The caller plays the click as a press does, one after another,
// and never waits on the interface thread: it arms the ear, plays, and asks
// again a little later whether the click was heard.
class LatencySelfTest {
public:
  // How long a click is waited for, and the quiet before, between and after
  // the clicks (the capture starts, a click's tail passes).
  static constexpr std::chrono::milliseconds kWaitForClick{400};
  static constexpr std::chrono::milliseconds kGap{120};

  // Writes the click and starts listening on the capture device
  // `microphone`; null when either cannot be done (said in the log).
  static std::unique_ptr<LatencySelfTest> Listen(const std::string& microphone);
  virtual ~LatencySelfTest() = default;

  // The click, to be played right after Arm.
  virtual const std::string& click() const = 0;
  // From now, the next sound in the microphone is the click's.
  virtual void Arm() = 0;
  // Arm to the click's first sample in the microphone, once it is heard.
  virtual std::optional<double> HeardMs() const = 0;
  // Stops listening for this click.
  virtual void Disarm() = 0;
};

// The middle of the measured times (the mean of the two middle ones for an
// even count); negative when there are none.
double MedianMs(std::vector<double> times);

}  // namespace tavrik
