#pragma once

// What the press benchmarks share: a run folder with slot 1 bound to a
// one-second tone and its hotkeys, the engine on SDL's dummy driver with a
// 256-frame period carrying play and stop as the board does, the hook that
// notes when the first sample of a press reaches the device buffer, and the
// presses themselves, each at a random phase of the period after a stop.
#include "audio/audio_library.h"
#include "audio/playback_engine.h"
#include "audio/slot_table.h"
#include "control/board_request.h"
#include "hotkeys/dispatch_table.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrik::bench {

using Clock = std::chrono::steady_clock;

// CLOCK_MONOTONIC in milliseconds, the clock every press and sample is stamped on.
double NowMs();

// The presses of one run: the latencies sorted, and in the order pressed
// with when each press set off.
struct Presses {
  std::vector<double> sorted;
  std::vector<double> inOrder;
  std::vector<double> pressedAt;
  // From the press to the play carried on the interface thread
  // (PressBench::Carry), sorted: the part of the latency before the device.
  std::vector<double> carried;
};

// `presses` plays of slot 1, each after `stop`; `press` plays and returns
// when (NowMs) it set off. A press heard within 2 s counts its latency,
// one not heard counts 2,000 ms.
Presses Measure(const std::function<void()>& stop, const std::function<double()>& press, int presses);

// Runs `measure` on a thread of its own while the event loop delivers.
Presses WhileTheLoopRuns(const std::function<Presses()>& measure);

double Median(const std::vector<double>& sorted);
double P99(const std::vector<double>& sorted);

// The mean interval between device callbacks so far, in milliseconds.
double CallbackIntervalMs();

// The hotkey entries' key codes of the X11 run: Ctrl+F9 plays slot 1,
// Ctrl+F10 stops.
inline constexpr int kPlayKeyCode = 120;
inline constexpr int kStopKeyCode = 121;

// Slot 1, its tone, and the play and stop hotkeys (Ctrl with the given key
// codes) in a folder under /tmp named after `name`, removed with the
// object; the engine on the dummy device, with play and stop carried.
class PressBench {
public:
  PressBench(const char* name, int playKeyCode, int stopKeyCode);
  ~PressBench();
  PressBench(const PressBench&) = delete;
  PressBench& operator=(const PressBench&) = delete;

  // False (and said on stderr) when the dummy device did not open.
  bool ready() const { return m_library != nullptr; }
  const std::string& run() const { return m_run; }
  DispatchTable& table() { return *m_table; }
  // Play slot N and stop, as the board carries them; anything else is done.
  RequestReply Carry(const BoardRequest& request);

private:
  std::string m_run;
  std::unique_ptr<AudioLibrary> m_library;
  std::unique_ptr<PlaybackEngine> m_engine;
  std::unique_ptr<SlotTable> m_slots;
  std::unique_ptr<DispatchTable> m_table;
};

// Ctrl+F9 and Ctrl+F10 pressed through XTest, to hotkeys registered through
// the X11 back-end; empty (and said on stderr) when they cannot be.
Presses MeasureX11Hotkeys(PressBench& bench, int presses);

}  // namespace tavrik::bench
