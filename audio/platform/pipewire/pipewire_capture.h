#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavrik {

// A recording of one node of the PipeWire graph (a source, or a sink's
// monitor), mono float at `rate`, handed over buffer by buffer on the
// graph's real-time thread. Each buffer comes with the time its graph cycle
// began (CLOCK_MONOTONIC ns, the time of its first sample) and the graph's
// clock in samples, so a late capture still dates what it got rightly. The
// stream asks for a long period, so recording never shortens the graph's.
class PipeWireCapture {
public:
  struct Buffer {
    const float* samples;
    int frames;
    std::int64_t cycleStartNs;
    std::uint64_t ticks;
  };
  using Handler = std::function<void(const Buffer&)>;

  struct Options {
    std::string name;          // the stream's node name
    std::string target;        // the recorded node's name
    bool sinkMonitor = false;  // `target` is a sink: record what it plays
    int rate = 48000;
    // A passive recorder never keeps the graph running by itself: it hears
    // what others make it play.
    bool passive = false;
  };

  // Null when no server answers or the stream cannot be made; the reason is
  // in `error`. `handler` runs on the real-time thread until the capture
  // is destroyed.
  static std::unique_ptr<PipeWireCapture> Start(const Options& options, Handler handler, std::string* error);
  virtual ~PipeWireCapture() = default;

  // Records, or pauses (the stream set inactive: it no longer holds the
  // graph).
  virtual void SetActive(bool active) = 0;
  // Linked to its target, with a format agreed: from now on it hears what
  // the graph plays there.
  virtual bool Linked() const = 0;
};

}  // namespace tavrik
