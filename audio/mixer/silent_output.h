#pragma once

#include <atomic>
#include <thread>

namespace tavrik {

class StreamMixer;

// Device 0 has no output: a clock of our own pulls the mix at the device's
// pace, on a thread of its own, so streams run and end as they would on a
// real device. It also stands in while no device at all can be opened. The
// mixer must outlive it.
class SilentOutput {
public:
  SilentOutput(StreamMixer& mixer, int periodFrames, int frequency);
  ~SilentOutput();  // returns once the last pull has finished

  SilentOutput(const SilentOutput&) = delete;
  SilentOutput& operator=(const SilentOutput&) = delete;

private:
  void Run(StreamMixer& mixer, int periodFrames, int frequency);

  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

}  // namespace tavrik
