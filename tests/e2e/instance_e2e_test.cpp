// One board at a time, whatever the timing: boards started together, copies
// in other folders and copies under other names.
#include "tests/e2e/board_fixture.h"

#include <gtest/gtest.h>
#include <filesystem>

namespace tavrik::e2e {
namespace {

int VisibleWindows(const std::string& pattern) {
  const std::string ids = Shell("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null");
  return ids.empty() ? 0 : static_cast<int>(std::count(ids.begin(), ids.end(), '\n')) + 1;
}

// Presses Return on the first "提示：" box.
void DismissNotice() {
  const unsigned long box = FindWindow("^提示：$", 5s);
  if (box == 0) {
    return;
  }
  const Geometry at = WindowGeometry(box);
  Shell("xdotool mousemove " + std::to_string(at.x + at.width / 2) + " " +
        std::to_string(at.y + at.height / 2) + " key Return");
}

// Each start reads the running boards while the other already exists: with a
// count alone both see two and both give way. Exactly one must stay, and the
// other must say why and end with code 0.
TEST_F(BoardTest, BoardsStartedTogetherLeaveExactlyOne) {
  for (const auto apart : {0ms, 20ms, 50ms}) {
    SCOPED_TRACE(std::to_string(apart.count()) + " ms apart");
    // Another folder holding the same executable name is the same program;
    // both run in one user's session, so they share its runtime folder.
    RunFolder elsewhere;
    std::map<std::string, std::string> environment = elsewhere.Environment();
    environment["XDG_RUNTIME_DIR"] = m_run.Environment()["XDG_RUNTIME_DIR"];
    Process first({m_run.executable()}, m_run.Environment());
    std::this_thread::sleep_for(apart);  // the case itself: how far apart the two start
    Process second({elsewhere.executable()}, environment);

    ASSERT_TRUE(WaitFor([] { return VisibleWindows("^提示：$") == 1 && VisibleWindows(kTitle) == 1; }, 15s))
        << VisibleWindows(kTitle) << " boards and " << VisibleWindows("^提示：$") << " notices shown";
    DismissNotice();
    ASSERT_TRUE(WaitFor([&] { return first.Running() != second.Running(); }, 5s)) << "not exactly one ended";
    Process& loser = first.Running() ? second : first;
    Process& winner = first.Running() ? first : second;
    EXPECT_EQ(loser.WaitForExit(1s), 0);
    // A while for a winner that would wrongly end to do so: an absence has no
    // event to wait on.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(winner.Running());
    EXPECT_EQ(VisibleWindows(kTitle), 1);
    EXPECT_EQ(VisibleWindows("^提示：$"), 0);
  }
}

TEST_F(BoardTest, ACopyUnderAnotherNameIsAnotherProgram) {
  RunFolder elsewhere;
  const std::string renamed = elsewhere.File("Tavrik-other-" + std::to_string(getpid()));
  std::filesystem::rename(elsewhere.executable(), renamed);
  std::map<std::string, std::string> environment = elsewhere.Environment();
  environment["XDG_RUNTIME_DIR"] = m_run.Environment()["XDG_RUNTIME_DIR"];
  StartBoard();
  Process other({renamed}, environment);
  EXPECT_TRUE(WaitFor([] { return VisibleWindows(kTitle) == 2; }, 15s)) << "the renamed copy did not show";
  EXPECT_EQ(VisibleWindows("^提示：$"), 0);
  EXPECT_TRUE(other.Running());
  EXPECT_TRUE(m_board->Running());
}

}  // namespace
}  // namespace tavrik::e2e
