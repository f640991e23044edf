// The extras of the main menu: the upgrade notice.
#include "app/board.h"

#include "extras/upgrade_notice.h"
#include "extras/web_links.h"
#include "ui/qt_text.h"

namespace tavrik {

void Board::ShowUpgradeNotice() {
  // A fixed text: nothing is fetched.
  const UpgradeNotice notice = BuildUpgradeNotice(BuildWebHosts());
  SkinManager::Instance().ShowMessageBox(this, ToQString(notice.text), ToQString(notice.caption));
}

}  // namespace tavrik
