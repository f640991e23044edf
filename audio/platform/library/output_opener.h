#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tavrik {

// The outputs' own thread. Opening an output waits for the sound server (a
// few milliseconds; seconds when it hangs, and SDL's open waits for as long
// as the server does), and SDL's audio wants one thread for its opens,
// closes and device lists, so every such call is a job run here, one at a
// time in the order asked. The interface thread only adds jobs; what they
// find it reads later from what the jobs leave behind (atomics, a copy of
// the device list under a lock).
class OutputOpener {
public:
  OutputOpener();
  // Runs every job asked for before (an open under way ends first; jobs
  // that see the library ending may return at once), then ends the thread.
  ~OutputOpener();

  OutputOpener(const OutputOpener&) = delete;
  OutputOpener& operator=(const OutputOpener&) = delete;

  // Runs `job` on the opener's thread after every job asked for before it.
  void Post(std::function<void()> job);
  // Returns once every job asked for before has run. Only where the caller
  // may wait as long as they take: the library's start, which starts SDL's
  // audio there.
  void Drain();

private:
  void Loop();

  std::mutex m_lock;  // guards m_jobs, m_busy and m_quit, never held while a job runs
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_jobs;
  bool m_busy = false;
  bool m_quit = false;
  std::thread m_thread;
};

}  // namespace tavrik
