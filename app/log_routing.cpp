#include "app/log_routing.h"

#include "log/log.h"
#include "settings/data_files.h"
#include "ui/qt_text.h"

#include <QDateTime>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tavrik {

Q_LOGGING_CATEGORY(lcAudio, "tavrik.audio", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "tavrik.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(lcHotkeys, "tavrik.hotkeys", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "tavrik.ui", QtWarningMsg)

namespace {

constexpr long kLogFileLimit = 256 * 1024;

// The log file in the data folder. The path is kept as the file system's
// bytes, so a folder whose name is not UTF-8 still gets its log.
class LogFile {
public:
  void Open(std::string path) {
    const std::lock_guard lock(m_mutex);
    m_path = std::move(path);
    for (const QByteArray& line : m_early) {
      AppendLocked(line);
    }
    m_early.clear();
  }

  void Close() {
    const std::lock_guard lock(m_mutex);
    if (m_file != nullptr) {
      std::fclose(m_file);
      m_file = nullptr;
    }
    m_path.clear();
    m_early.clear();
    m_closed = true;
  }

  void Append(const QByteArray& line) {
    const std::lock_guard lock(m_mutex);
    if (m_path.empty()) {
      // Said before the data root is known (the display, the data root's
      // making): kept for the file, a few lines at most.
      if (!m_closed && m_early.size() < kEarlyLines) {
        m_early.push_back(line);
      }
      return;
    }
    AppendLocked(line);
  }

private:
  static constexpr std::size_t kEarlyLines = 64;

  void AppendLocked(const QByteArray& line) {
    if (m_failed) {
      return;
    }
    if (m_file == nullptr) {
      m_file = std::fopen(m_path.c_str(), "ae");  // made at the first message, not before
      if (m_file == nullptr) {
        m_failed = true;  // a read-only or missing data folder: standard error still has it
        return;
      }
    }
    if (std::ftell(m_file) > kLogFileLimit) {
      std::fclose(m_file);
      std::rename(m_path.c_str(), (m_path + ".1").c_str());
      m_file = std::fopen(m_path.c_str(), "ae");
      if (m_file == nullptr) {
        m_failed = true;
        return;
      }
    }
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), m_file);
    std::fflush(m_file);  // a board that dies next still leaves the line behind
  }

  std::mutex m_mutex;
  std::string m_path;
  std::vector<QByteArray> m_early;
  std::FILE* m_file = nullptr;
  bool m_failed = false;
  bool m_closed = false;
};

LogFile g_logFile;
QtMessageHandler g_qtHandler = nullptr;
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

const char* LevelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return "debug";
    case QtInfoMsg:
      return "info";
    case QtWarningMsg:
      return "warning";
    case QtCriticalMsg:
      return "critical";
    case QtFatalMsg:
      return "fatal";
  }
  return "";
}

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
  line += ' ';
  line += LevelName(type);
  line += ' ';
  line += context.category != nullptr ? context.category : "default";
  line += ": ";
  line += message.toUtf8();
  line += '\n';
  g_logFile.Append(line);
  // Standard error (or the journal) as Qt would have it.
  if (g_qtHandler != nullptr) {
    g_qtHandler(type, context, message);
  } else {
    std::fputs((qFormatLogMessage(type, context, message) + QLatin1Char('\n')).toLocal8Bit().constData(),
               stderr);
  }
}

const QLoggingCategory& CategoryOf(LogCategory category) {
  switch (category) {
    case LogCategory::Audio:
      return lcAudio();
    case LogCategory::Settings:
      return lcSettings();
    case LogCategory::Hotkeys:
      return lcHotkeys();
    case LogCategory::Ui:
      break;
  }
  return lcUi();
}

// The cores' messages, into the categories.
class QtCategorySink final : public LogSink {
public:
  bool Enabled(LogCategory category, LogLevel level) const override {
    const QLoggingCategory& qtCategory = CategoryOf(category);
    switch (level) {
      case LogLevel::Debug:
        return qtCategory.isDebugEnabled();
      case LogLevel::Info:
        return qtCategory.isInfoEnabled();
      case LogLevel::Warning:
        break;
    }
    return qtCategory.isWarningEnabled();
  }

  void Write(LogCategory category, LogLevel level, std::string_view message) override {
    const QString text = ToQString(message);
    switch (level) {
      case LogLevel::Debug:
        qCDebug(CategoryOf(category)).noquote() << text;
        return;
      case LogLevel::Info:
        qCInfo(CategoryOf(category)).noquote() << text;
        return;
      case LogLevel::Warning:
        break;
    }
    qCWarning(CategoryOf(category)).noquote() << text;
  }
};

QtCategorySink g_categorySink;

}  // namespace

void StartLogging() {
  g_start = std::chrono::steady_clock::now();
  g_qtHandler = qInstallMessageHandler(&HandleMessage);
  SetLogSink(&g_categorySink);
}

void LogIntoDataRoot(const std::string& dataRoot) {
  g_logFile.Open(dataRoot + std::string(kLogFile));
}

void StopLogging() {
  SetLogSink(nullptr);
  qInstallMessageHandler(g_qtHandler);
  g_qtHandler = nullptr;
  g_logFile.Close();
}

double MillisecondsSinceStart() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count();
}

}  // namespace tavrik
