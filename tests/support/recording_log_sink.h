#pragma once

#include "log/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace tavrik::test {

// Takes the place of the program's log while it lives and keeps every
// message of `level` and above as "category: message".
class RecordingLogSink final : public LogSink {
public:
  explicit RecordingLogSink(LogLevel level = LogLevel::Debug) : m_level(level) { SetLogSink(this); }
  ~RecordingLogSink() override { SetLogSink(nullptr); }
  RecordingLogSink(const RecordingLogSink&) = delete;
  RecordingLogSink& operator=(const RecordingLogSink&) = delete;

  bool Enabled(LogCategory, LogLevel level) const override { return level >= m_level; }
  void Write(LogCategory category, LogLevel, std::string_view message) override {
    const std::lock_guard lock(m_mutex);
    m_lines.push_back(std::string(LogCategoryName(category)) + ": " + std::string(message));
  }

  std::vector<std::string> lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
  }

  // Lines that begin with `category` and hold `text`.
  int Count(std::string_view category, std::string_view text) const {
    const std::lock_guard lock(m_mutex);
    int count = 0;
    for (const std::string& line : m_lines) {
      if (line.starts_with(category) && line.find(text) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

private:
  LogLevel m_level;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace tavrik::test
