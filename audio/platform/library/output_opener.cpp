#include "audio/platform/library/output_opener.h"

#include <utility>

namespace tavrik {

OutputOpener::OutputOpener() : m_thread([this] { Loop(); }) {}

OutputOpener::~OutputOpener() {
  {
    const std::lock_guard lock(m_lock);
    m_quit = true;
  }
  m_wake.notify_one();
  m_thread.join();
}

void OutputOpener::Post(std::function<void()> job) {
  {
    const std::lock_guard lock(m_lock);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
}

void OutputOpener::Drain() {
  std::unique_lock lock(m_lock);
  m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void OutputOpener::Loop() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_lock);
      m_busy = false;
      if (m_jobs.empty()) {
        m_idle.notify_all();
      }
      m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
      if (m_jobs.empty()) {
        return;  // ending, and every job asked for has run
      }
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      m_busy = true;
    }
    job();
  }
}

}  // namespace tavrik
