#pragma once

#include <string>
#include <string_view>

namespace tavrik {

// Where a message comes from; the program shows each as a logging category
// of its own ("tavrik.audio", "tavrik.settings", "tavrik.hotkeys", "tavrik.ui").
enum class LogCategory { Audio, Settings, Hotkeys, Ui };

enum class LogLevel { Debug, Info, Warning };

// Receives the messages of the cores. It is called from any thread except the
// audio callback's, which never logs, so it must be safe to call from several
// threads at once.
class LogSink {
public:
  virtual ~LogSink();
  virtual bool Enabled(LogCategory category, LogLevel level) const = 0;
  virtual void Write(LogCategory category, LogLevel level, std::string_view message) = 0;
};

// Installs `sink` for every later message; nullptr puts back the default,
// which writes warnings to standard error and drops the rest. The sink must
// outlive its installation.
void SetLogSink(LogSink* sink);

// Whether a message of `level` in `category` would go anywhere; a debug
// message that costs something to build asks first.
bool LogEnabled(LogCategory category, LogLevel level);

void Log(LogCategory category, LogLevel level, std::string_view message);
void LogWarning(LogCategory category, std::string_view message);
void LogInfo(LogCategory category, std::string_view message);
void LogDebug(LogCategory category, std::string_view message);

// The category's name as the logging rules spell it: "tavrik.audio", ...
std::string_view LogCategoryName(LogCategory category);

}  // namespace tavrik
