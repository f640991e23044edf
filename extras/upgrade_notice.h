#pragma once

#include "extras/web_links.h"

#include <string>

namespace tavrik {

// What "升级程序版本" says: there is no update, and where news would be.
// Nothing is fetched; the site host is the build's.
struct UpgradeNotice {
  std::string caption;
  std::string text;
};

UpgradeNotice BuildUpgradeNotice(const WebHosts& hosts);

}  // namespace tavrik
