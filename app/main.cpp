#include "app/board.h"
#include "app/command_line.h"
#include "app/font_configuration.h"
#include "app/log_routing.h"
#include "app/session_bus.h"
#include "app/startup_core.h"
#include "app/window_system.h"
#include "log/log.h"
#include "settings/data_files.h"
#include "settings/data_root.h"
#include "skin/skin_manager.h"
#include "ui/qt_language.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <latch>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The fonts load on a thread of their own while the board is made: the font
// configuration at once, as it needs no application, then, once the
// application exists, the font database and the fallback fonts. The first
// text measured would otherwise load them all on the interface thread.
// QFontDatabase is thread-safe.
std::thread StartFontLoader(std::latch& applicationMade) {
  return std::thread([&applicationMade] {
    tavrik::LoadFontConfiguration();
    applicationMade.wait();
    QFontMetrics(QFont()).height();
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  // `Tavrik play 3` and the other commands ask the running board of this
  // executable's name and end: no application, no log, no lock. (The small
  // command `tavrik` does the same without loading the board's libraries.)
  if (tavrik::IsBoardCommand(argc, argv)) {
    return tavrik::RunBoardCommand(std::vector<std::string_view>(argv + 1, argv + argc),
                                   tavrik::OwnExecutableName());
  }
  const bool sessionBus = tavrik::UseSessionBusIfAny();  // before any thread starts
  tavrik::StartLogging();
  if (!sessionBus) {
    tavrik::LogWarning(
        tavrik::LogCategory::Hotkeys,
        "no session bus: D-Bus is off for this run, so no hotkeys through the desktop's portal");
  }
  // The board places and docks its windows itself. Set before any thread
  // starts.
  tavrik::PreferPlaceableWindowSystem();
  // Saves about 3 ms of start-up (measured with ./bench/figures).
  std::latch applicationMade(1);
  std::thread fontLoader = StartFontLoader(applicationMade);
  QApplication application(argc, argv);
  applicationMade.count_down();
  // The board lives in the tray when its window is closed.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/app.ico")));
  // One window class and one desktop id however the board was started (the
  // command /usr/bin/tavrik is a link): the desktop matches windows to the
  // launcher by them.
  QApplication::setApplicationName(QStringLiteral("Tavrik"));
  QGuiApplication::setDesktopFileName(QStringLiteral(TAVRIK_APP_ID));
  // The file dialog and the buttons Qt draws speak the board's language,
  // when Debian's qt6-translations-l10n is there.
  tavrik::LoadQtTranslations(application);
  tavrik::SkinManager::Instance();
  int code = 0;
  {
    // The one place that decides where the board keeps its files.
    const std::string dataRoot = tavrik::OpenDataRootForThisUser(tavrik::RunDirectory());
    tavrik::LogIntoDataRoot(dataRoot);
    tavrik::Board board(dataRoot);
    if (board.Start()) {
      code = QApplication::exec();
    }
  }
  fontLoader.join();  // before the application goes
  tavrik::StopLogging();
  return code;
}
