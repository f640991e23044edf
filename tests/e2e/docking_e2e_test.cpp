// Docking at the screen's edge, on the real board: pushed against the right
// or top edge it tucks away when the pointer leaves it, the strip stands
// beside the sliver, and the pointer or the strip brings it back, always on
// the same native window.
#include "tests/e2e/board_fixture.h"

#include <fstream>
#include <sstream>

namespace tavrik::e2e {
namespace {

constexpr int kW = 683;
constexpr int kH = 427;

class DockingTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    const std::string screen = Shell("xdotool getdisplaygeometry");
    m_sw = std::stoi(screen.substr(0, screen.find(' ')));
    m_sh = std::stoi(screen.substr(screen.find(' ') + 1));
  }

  void TearDown() override {
    m_recorder.reset();
    BoardTest::TearDown();
  }

  // Writes down the always-on-top requests from now on.
  void StartRecorder() {
    m_recorder = std::make_unique<Process>(std::vector<std::string>{TAVRIK_X11_LAYER_RECORDER, Requests()},
                                           m_run.Environment());
    ASSERT_TRUE(WaitFor([this] { return Lines(Requests()).size() == 1; }, 5s))
        << "the recorder did not start";
  }

  std::string Requests() const { return m_run.File("layer-requests.txt"); }

  static std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  // The requests for `window` so far, "add" or "remove", in order.
  std::vector<std::string> RequestsFor(unsigned long window) const {
    std::vector<std::string> found;
    const std::string prefix = std::to_string(window) + " ";
    for (const std::string& line : Lines(Requests())) {
      if (line.rfind(prefix, 0) == 0) {
        found.push_back(line.substr(prefix.size()));
      }
    }
    return found;
  }

  Geometry Board() const { return WindowGeometry(m_window); }

  static void Pointer(int x, int y) {
    Shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
  }

  // The mapped strip: the board's one window of 22 x 150, or 0.
  static unsigned long Strip() {
    std::istringstream ids(Shell("xdotool search --onlyvisible --classname Tavrik 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
      const Geometry g = WindowGeometry(std::stoul(id));
      if (g.width == 22 && g.height == 150) {
        return std::stoul(id);
      }
    }
    return 0;
  }

  // Puts the board at (left, top) with the pointer over it, so that it stays.
  void PlaceBoard(int left, int top) {
    Pointer(left + 100, std::max(top, 0) + 100);
    Shell("xdotool windowmove --sync " + std::to_string(m_window) + " " + std::to_string(left) + " " +
          std::to_string(top));
    ASSERT_TRUE(WaitFor(
        [&] {
          const Geometry g = Board();
          return g.x == left && g.y == top;
        },
        2s))
        << "the board did not move to " << left << "," << top;
  }

  ::testing::AssertionResult BoardAt(int left, int top, std::chrono::milliseconds within = 2s) const {
    Geometry g;
    if (WaitFor(
            [&] {
              g = Board();
              return g.x == left && g.y == top;
            },
            within)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "board at " << g.x << "," << g.y << ", not " << left << "," << top;
  }

  // A move that must not happen: watched for five ticks of the clock and a
  // half (a wait that ends early only when the fault shows).
  ::testing::AssertionResult BoardStays(int left, int top) const {
    Geometry g;
    if (WaitFor(
            [&] {
              g = Board();
              return g.x != left || g.y != top;
            },
            550ms)) {
      return ::testing::AssertionFailure() << "board moved to " << g.x << "," << g.y;
    }
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult StripAt(int left, int top) const {
    Geometry g;
    if (WaitFor(
            [&] {
              const unsigned long strip = Strip();
              g = strip != 0 ? WindowGeometry(strip) : Geometry{};
              return strip != 0 && g.x == left && g.y == top;
            },
            2s)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "strip "
           << (g.width == 0 ? "not shown" : "at " + std::to_string(g.x) + "," + std::to_string(g.y));
  }

  ::testing::AssertionResult StripHidden() const {
    if (WaitFor([] { return Strip() == 0; }, 2s)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the strip is still shown";
  }

  std::unique_ptr<Process> m_recorder;
  int m_sw = 0;
  int m_sh = 0;
};

// The right edge, row by row on one board: exactly at the edge tucks, one
// pixel short does not; the reveal zone ends at T + 360; the strip's click
// brings the board back; the board asks to be above the others while
// revealed and the strip while it stands; the window stays the same one.
TEST_F(DockingTest, RightEdge) {
  StartRecorder();
  StartBoard();
  const unsigned long board = m_window;
  const int top = 100;
  const int away = m_sh - 50;  // a pointer row below every place the board takes here

  // One pixel short of the edge: never tucks.
  PlaceBoard(m_sw - kW - 1, top);
  Pointer(100, away);
  EXPECT_TRUE(BoardStays(m_sw - kW - 1, top));
  EXPECT_EQ(Strip(), 0u);

  // Right edge exactly at SW: the sliver, and the strip at (SW - 21, T + 120).
  PlaceBoard(m_sw - kW, top);
  Pointer(100, away);
  EXPECT_TRUE(BoardAt(m_sw - 1, top));
  EXPECT_TRUE(StripAt(m_sw - 21, top + 120));
  const unsigned long strip = Strip();
  ASSERT_NE(strip, 0u);
  // It lives as long as the board: a request to close it is ignored.
  RequestClose(strip);
  EXPECT_FALSE(WaitFor([strip] { return !WindowMapped(strip); }, 550ms)) << "the strip closed";

  // The bottom bound of the reveal zone: T + 361 leaves it, T + 360 reveals.
  Pointer(m_sw - 1, top + 361);
  EXPECT_TRUE(BoardStays(m_sw - 1, top));
  Pointer(m_sw - 1, top + 360);
  EXPECT_TRUE(BoardAt(m_sw - kW, top));
  EXPECT_TRUE(StripHidden());

  // Leaving tucks it again; the strip's click brings it back, and the strip
  // then stands 20 px left of the board until it tucks away again.
  Pointer(100, away);
  EXPECT_TRUE(BoardAt(m_sw - 1, top));
  EXPECT_TRUE(StripAt(m_sw - 21, top + 120));
  ClickAt(m_sw - 11, top + 120 + 75);
  EXPECT_TRUE(BoardAt(m_sw - kW, top));
  EXPECT_TRUE(StripAt(m_sw - kW - 20, top + 120));
  Pointer(100, away);
  EXPECT_TRUE(BoardAt(m_sw - 1, top));
  EXPECT_TRUE(StripAt(m_sw - 21, top + 120));

  // Above the others while revealed by the pointer, let go when it tucks;
  // the strip above the others. Asked once per change, not at every tick.
  const std::vector<std::string> boardRequests = RequestsFor(board);
  EXPECT_EQ(boardRequests, (std::vector<std::string>{"remove", "add", "remove"}));
  const std::vector<std::string> stripRequests = RequestsFor(strip);
  ASSERT_FALSE(stripRequests.empty());
  EXPECT_EQ(stripRequests.front(), "add");
  EXPECT_TRUE(BoardStays(m_sw - 1, top));
  EXPECT_EQ(RequestsFor(board), boardRequests) << "a settled board is asked again";

  // The same native windows throughout.
  EXPECT_EQ(FindWindow(kTitle, 2s), board);
  EXPECT_EQ(Strip(), strip);
  EXPECT_TRUE(m_board->Running());
}

// The top edge tucks to 1 - H; the screen's top row within the board's
// columns brings it down; the top-right corner tucks both ways and comes
// back from the corner pixel.
TEST_F(DockingTest, TopEdgeAndCorner) {
  StartBoard();
  const int left = 300;
  PlaceBoard(left, 0);
  Pointer(100, kH + 100);
  EXPECT_TRUE(BoardAt(left, 1 - kH));
  EXPECT_EQ(Strip(), 0u) << "no strip at the top";

  Pointer(left + kW + 1, 0);  // beside its columns
  EXPECT_TRUE(BoardStays(left, 1 - kH));
  Pointer(left + kW, 0);  // on its last column
  EXPECT_TRUE(BoardAt(left, 0));
  Pointer(100, kH + 100);
  EXPECT_TRUE(BoardAt(left, 1 - kH));

  // One row below the top never tucks.
  PlaceBoard(left, 1);
  Pointer(100, kH + 100);
  EXPECT_TRUE(BoardStays(left, 1));

  // The corner: both at once, the strip beside the sliver (above the screen).
  PlaceBoard(m_sw - kW, 0);
  Pointer(100, kH + 100);
  EXPECT_TRUE(BoardAt(m_sw - 1, 1 - kH));
  EXPECT_TRUE(StripAt(m_sw - 21, 1 - kH + 120));
  Pointer(m_sw - 1, 0);
  EXPECT_TRUE(BoardAt(m_sw - kW, 0));
  EXPECT_TRUE(StripHidden());
}

// The strip is drawn in the board's skin: after a change of skin, and at the
// next start, where the strip is made before the stored skin is restored.
TEST_F(DockingTest, StripTakesTheCurrentSkin) {
  const int top = 100;
  // Low on the strip's button, below its caption band and its text.
  const int px = m_sw - 4;
  const int py = top + 120 + 146;
  const auto tuck = [&] {
    PlaceBoard(m_sw - kW, top);
    Pointer(100, m_sh - 50);
    ASSERT_TRUE(BoardAt(m_sw - 1, top));
    ASSERT_TRUE(StripAt(m_sw - 21, top + 120));
  };
  StartBoard();
  ASSERT_NO_FATAL_FAILURE(tuck());
  const std::string plain = PixelAt(px, py);

  ClickAt(m_sw - 11, top + 120 + 75);  // the strip brings the board back
  ASSERT_TRUE(BoardAt(m_sw - kW, top));
  ChooseSkin(3);  // 默认, 淡雅, 蓝色风格
  ASSERT_TRUE(
      WaitFor([this] { return ReadSetting(m_run.File("data/pf.ini"), "配置", "1") == "蓝色风格"; }, 5s));
  ASSERT_NO_FATAL_FAILURE(tuck());
  std::string blue;
  EXPECT_TRUE(WaitFor(
      [&] {
        blue = PixelAt(px, py);
        return blue != plain;
      },
      3s))
      << "the strip kept " << plain << " after the skin changed";

  m_board.reset();
  StartBoard();
  ASSERT_NO_FATAL_FAILURE(tuck());
  std::string restored;
  EXPECT_TRUE(WaitFor(
      [&] {
        restored = PixelAt(px, py);
        return restored == blue;
      },
      3s))
      << restored << " after the restart, " << blue << " before";
}

// Hidden in the tray, the board is not brought back by the edge, and no
// strip shows.
TEST_F(DockingTest, HiddenInTheTrayTheEdgeShowsNothing) {
  StartTray();
  StartBoard();
  PlaceBoard(m_sw - kW, 100);
  Pointer(100, m_sh - 100);
  ASSERT_TRUE(BoardAt(m_sw - 1, 100));
  ASSERT_TRUE(StripAt(m_sw - 21, 220));

  RequestClose(m_window);  // hides it to the tray
  ASSERT_TRUE(WaitFor([this] { return !WindowMapped(m_window); }, 5s)) << "the board did not hide";
  EXPECT_TRUE(StripHidden());
  for (const int y : {50, 100, 220, 300, 460}) {
    Pointer(m_sw - 1, y);
    EXPECT_FALSE(WaitFor([this] { return WindowMapped(m_window) || Strip() != 0; }, 550ms))
        << "something showed with the pointer at the edge, row " << y;
  }
  EXPECT_TRUE(m_board->Running());
}

}  // namespace
}  // namespace tavrik::e2e
