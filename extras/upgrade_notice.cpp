#include "extras/upgrade_notice.h"

namespace tavrik {

UpgradeNotice BuildUpgradeNotice(const WebHosts& hosts) {
  return {"暂无更新，网址：" + hosts.site, "Quorin官网：" + hosts.site + " 或百度搜索：Quorin音频"};
}

}  // namespace tavrik
