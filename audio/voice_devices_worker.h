#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrik {

// The voice devices' own thread. Their calls wait for the sound server (a
// few milliseconds; seconds when it hangs), so none runs on the interface
// thread: each is a job run here, one at a time in the order asked, and
// what it found goes back to the interface thread as a call handed to
// `post`, which runs it there later (the board queues it on Qt's event
// loop). A job's answer never arrives once the worker is gone.
class VoiceDevicesWorker {
public:
  using Post = std::function<void(std::function<void()>)>;

  explicit VoiceDevicesWorker(Post post);
  // Waits for the job under way (the server's own timeouts bound it) and
  // drops the jobs not started.
  ~VoiceDevicesWorker();

  VoiceDevicesWorker(const VoiceDevicesWorker&) = delete;
  VoiceDevicesWorker& operator=(const VoiceDevicesWorker&) = delete;

  // Runs `job` (when given) on the worker's thread, after every job asked
  // for before it, then `answer` on the interface thread, after every answer
  // before it. Interface thread only.
  void Run(std::function<void()> job, std::function<void()> answer);

  // Jobs asked for whose answers have not run yet. Interface thread only.
  int pending() const { return m_pending; }

private:
  struct Job {
    std::function<void()> work;
    std::function<void()> answer;
  };

  void Loop();

  Post m_post;
  // Lives as long as the worker; an answer posted before it went finds it
  // gone and does nothing.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  int m_pending = 0;
  std::mutex m_lock;  // guards m_jobs and m_quit, never held while a job runs
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  bool m_quit = false;
  std::thread m_thread;
};

}  // namespace tavrik
