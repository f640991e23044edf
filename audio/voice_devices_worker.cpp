#include "audio/voice_devices_worker.h"

#include <utility>

namespace tavrik {

VoiceDevicesWorker::VoiceDevicesWorker(Post post) : m_post(std::move(post)), m_thread([this] { Loop(); }) {}

VoiceDevicesWorker::~VoiceDevicesWorker() {
  {
    const std::lock_guard lock(m_lock);
    m_quit = true;
    m_jobs.clear();
  }
  m_wake.notify_one();
  m_thread.join();
}

void VoiceDevicesWorker::Run(std::function<void()> job, std::function<void()> answer) {
  ++m_pending;
  {
    const std::lock_guard lock(m_lock);
    m_jobs.push_back({std::move(job), std::move(answer)});
  }
  m_wake.notify_one();
}

void VoiceDevicesWorker::Loop() {
  const std::weak_ptr<int> alive = m_alive;
  while (true) {
    Job job;
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
      if (m_quit) {
        return;
      }
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    if (job.work) {
      job.work();
    }
    // The answer runs on the interface thread, where the worker is made and
    // ended, so the check of `alive` there cannot race with its going.
    m_post([this, alive, answer = std::move(job.answer)] {
      if (alive.expired()) {
        return;
      }
      --m_pending;
      if (answer) {
        answer();
      }
    });
  }
}

}  // namespace tavrik
