// The desktop's "open" action through Qt: the desktop's browser for web
// addresses, the desktop's handler for files.
#include "extras/shell_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace tavrik {

bool OpenWebAddress(const std::string& address) {
  return QDesktopServices::openUrl(
      QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::TolerantMode));
}

bool OpenFileWithShell(const std::string& path) {
  return QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))));
}

}  // namespace tavrik
