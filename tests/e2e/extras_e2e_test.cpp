// The extras of the main menu on the installed board: the upgrade notice.
#include "tests/e2e/extras_fixture.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrik::e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(ExtrasTest, UpgradeNoticeShowsTheSiteHostAndOpensNothing) {
  StartBoard();
  ChooseFromMainMenu(2);  // 升级程序版本
  const unsigned long box = FindWindow(std::string("^暂无更新，网址：") + TAVRIK_SITE_HOST + "$", 5s);
  ASSERT_NE(box, 0u) << "no upgrade notice";
  Dismiss(box);
  EXPECT_FALSE(fs::exists(m_run.openedFile())) << "nothing is handed to the browser";
  EXPECT_TRUE(m_board->Running());
}

}  // namespace
}  // namespace tavrik::e2e
