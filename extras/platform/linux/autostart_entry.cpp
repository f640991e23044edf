// Autostart on Linux: an XDG autostart entry of this user,
// $XDG_CONFIG_HOME/autostart/tavrik.desktop, which every desktop that
// follows the autostart rules starts at login.
#include "extras/autostart_entry.h"

#include "extras/autostart_desktop_entry.h"
#include "log/log.h"
#include "settings/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tavrik {

namespace {

std::string EntryPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  return AutostartEntryPath(configHome != nullptr ? configHome : "", HomeFolder());
}

}  // namespace

AutostartResult SetAutostartEntry(const std::string& executable) {
  const std::optional<std::string> entry = AutostartDesktopEntry(executable);
  if (!entry) {
    LogWarning(LogCategory::Ui, "the autostart entry cannot name " + executable);
    return AutostartResult::Failed;
  }
  const std::string path = EntryPath();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  if (!RewriteFile(path, [&entry](const std::string&) { return *entry; })) {
    LogWarning(LogCategory::Ui, "cannot write the autostart entry " + path + ": " + std::strerror(errno));
    return AutostartResult::Failed;
  }
  return AutostartResult::Done;
}

AutostartResult MoveAutostartEntry(const std::string& from, const std::string& to) {
  // A desktop entry is a few hundred bytes; anything far larger is no entry of ours.
  constexpr std::size_t kLargestEntry = 64 * 1024;
  const std::optional<std::string> entry = ReadWholeFile(EntryPath(), kLargestEntry);
  if (!entry || !EntryStarts(*entry, from)) {
    return AutostartResult::Done;
  }
  LogInfo(LogCategory::Ui, "the autostart entry started " + from + ", which is gone: it now starts " + to);
  return SetAutostartEntry(to);
}

AutostartResult RemoveAutostartEntry() {
  const std::string path = EntryPath();
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    LogWarning(LogCategory::Ui, "cannot remove the autostart entry " + path + ": " + error.message());
    return AutostartResult::Failed;
  }
  return AutostartResult::Done;
}

}  // namespace tavrik
