#include "log/log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace tavrik {

namespace {

// Until the program installs its own: warnings to standard error, as Qt's
// default rules would show them.
class StandardErrorSink final : public LogSink {
public:
  bool Enabled(LogCategory, LogLevel level) const override { return level == LogLevel::Warning; }
  void Write(LogCategory category, LogLevel level, std::string_view message) override {
    if (!Enabled(category, level)) {
      return;
    }
    std::string line(LogCategoryName(category));
    line += ": ";
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);  // one call: lines of two threads do not interleave
  }
};

StandardErrorSink g_standardError;
std::atomic<LogSink*> g_sink{&g_standardError};

}  // namespace

LogSink::~LogSink() = default;

void SetLogSink(LogSink* sink) {
  g_sink.store(sink != nullptr ? sink : &g_standardError);
}

bool LogEnabled(LogCategory category, LogLevel level) {
  return g_sink.load()->Enabled(category, level);
}

void Log(LogCategory category, LogLevel level, std::string_view message) {
  LogSink* sink = g_sink.load();
  if (sink->Enabled(category, level)) {
    sink->Write(category, level, message);
  }
}

void LogWarning(LogCategory category, std::string_view message) {
  Log(category, LogLevel::Warning, message);
}

void LogInfo(LogCategory category, std::string_view message) {
  Log(category, LogLevel::Info, message);
}

void LogDebug(LogCategory category, std::string_view message) {
  Log(category, LogLevel::Debug, message);
}

std::string_view LogCategoryName(LogCategory category) {
  switch (category) {
    case LogCategory::Audio:
      return "tavrik.audio";
    case LogCategory::Settings:
      return "tavrik.settings";
    case LogCategory::Hotkeys:
      return "tavrik.hotkeys";
    case LogCategory::Ui:
      return "tavrik.ui";
  }
  return "tavrik";
}

}  // namespace tavrik
