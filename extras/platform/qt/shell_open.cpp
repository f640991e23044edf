// The desktop's "open" action through Qt: the desktop's browser for web
// addresses, the desktop's handler for files.
#include "extras/shell_open.h"
#include "ui/qt_text.h"

#include <QDesktopServices>
#include <QUrl>

namespace tavrik {

bool OpenWebAddress(const std::string& address) {
  return QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::TolerantMode));
}

bool OpenFileWithShell(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path)));
}

}  // namespace tavrik
