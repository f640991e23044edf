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
//
// Through PipeWire the ear is a recording of the microphone in the graph,
// each sample dated by its graph cycle's start (ClickOnsets, as the on-air
// benchmark does): from the press to the click's first sample where the
// chat takes it, the sink's period included. Elsewhere it is SDL's capture,
// dated by the time its buffer arrives.
class LatencySelfTest {
public:
  // How long a click is waited for, and the quiet before, between and after
  // the clicks (the capture starts, a click's tail passes).
  static constexpr std::chrono::milliseconds kWaitForClick{400};
  static constexpr std::chrono::milliseconds kGap{120};

  // The quiet before the next click: kGap and a random part of 43 ms (two
  // periods of 1024 frames at 48 kHz). Clicks a fixed time after the last
  // one was heard would all fall at one place in the graph's cycle, and the
  // median would be that place's, not a host's press at any moment.
  static std::chrono::microseconds NextGap();

  // Writes the click and starts listening on the microphone, found by its
  // node name `node` on the server or, through SDL, by its `description`;
  // null when either cannot be done (said in the log).
  static std::unique_ptr<LatencySelfTest> Listen(const std::string& node, const std::string& description);
  virtual ~LatencySelfTest() = default;

  // The click, to be played right after Arm.
  virtual const std::string& click() const = 0;
  // Listening: a click played now is heard. (A recording in the graph is
  // linked a moment after it is made.)
  virtual bool Ready() const = 0;
  // From now, the next sound in the microphone is the click's.
  virtual void Arm() = 0;
  // Arm to the click's first sample in the microphone, once it is heard.
  virtual std::optional<double> HeardMs() const = 0;
  // Stops listening for this click.
  virtual void Disarm() = 0;
  // The period the microphone was recorded at, in frames (the graph's, as
  // the chat gets it); 0 when not known.
  virtual int periodFrames() const = 0;
  virtual int rate() const = 0;
};

// The middle of the measured times (the mean of the two middle ones for an
// even count); negative when there are none.
double MedianMs(std::vector<double> times);

// What the self-test shows: the median and the spread (the 10th and 90th
// percentiles, nearest rank) of the times heard; all negative when none was.
struct LatencyFigures {
  double medianMs = -1.0;
  double lowMs = -1.0;
  double highMs = -1.0;
};
LatencyFigures SummarizeLatency(std::vector<double> times);

}  // namespace tavrik
