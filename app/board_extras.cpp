// The extras of the main menu: the autostart window, the upgrade notice and
// the clean-up script.
#include "app/board.h"

#include "app/dialogs/autostart_window.h"
#include "extras/autostart_entry.h"
#include "extras/cleanup_script.h"
#include "extras/upgrade_notice.h"
#include "extras/web_links.h"
#include "settings/data_files.h"
#include "settings/data_root.h"
#include "ui/qt_text.h"

#include <filesystem>

namespace tavrik {

void Board::OpenAutostartDialog() {
  // Made afresh at each opening; modal, and gone when it closes.
  AutostartWindow window(m_dataRoot, RunDirectory() + "/" + TAVRIK_EXECUTABLE_FILE, this);
  window.exec();
}

void Board::FollowTheMovedPackage() {
  // Packages once put the board in /opt/tavrik. A login entry written then
  // names a program that is gone since the package moved, so the desktop
  // would skip it: the package's board, started, points it here. A copy
  // still at the old place is another install's, and its entry is left alone.
  const std::string runDirectory = RunDirectory();
  std::error_code error;
  if (!InstalledByPackage(runDirectory) || std::filesystem::exists(kOlderPackageExecutable, error)) {
    return;
  }
  MoveAutostartEntry(kOlderPackageExecutable, runDirectory + "/" + TAVRIK_EXECUTABLE_FILE);
}

void Board::ShowUpgradeNotice() {
  // A fixed text: nothing is fetched.
  const UpgradeNotice notice = BuildUpgradeNotice(BuildWebHosts());
  SkinManager::Instance().ShowMessageBox(this, ToQString(notice.text), ToQString(notice.caption));
}

void Board::RunCleanupScript() {
  const std::string runDirectory = RunDirectory();
  switch (StartCleanupScript(runDirectory, m_dataRoot)) {
    case CleanupStart::Started:
      return;  // nothing waits for the script
    case CleanupStart::NoScript:
      // Said rather than nothing happening: the user asked for something.
      SkinManager::Instance().ShowMessageBox(
          this, QStringLiteral("找不到清理脚本：") + ToQString(CleanupScriptPath(runDirectory)),
          QStringLiteral("清理系统垃圾"));
      return;
    case CleanupStart::NoTerminal:
      SkinManager::Instance().ShowMessageBox(
          this, QStringLiteral("找不到可以运行清理脚本的终端程序，请先安装一个终端（如 xterm）。"),
          QStringLiteral("清理系统垃圾"));
      return;
  }
}

}  // namespace tavrik
