// The docking rules, without a display: where the board goes, when the strip
// shows, and which layer each window is put in, for pointer positions on and
// beside every bound.
#include "ui/docking.h"
#include "ui/docking_strip_description.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrik {
namespace {

constexpr int kSW = 1280;  // the primary screen's width
constexpr int kW = 683;
constexpr int kH = 427;
constexpr int kRight = kSW - kW;  // left edge of a board touching the right edge: 597
constexpr int kTuckedLeft = kSW - 1;
constexpr int kTuckedTop = 1 - kH;

using K = DockingStepKind;

struct Outcome {
  ScreenRect window;          // where the board stands after the tick
  std::optional<bool> strip;  // shown, hidden, or not touched
  std::optional<bool> boardOnTop;
  bool stripOnTop = false;
};

// The state one tick leaves, with the steps checked for order on the way:
// the strip is never shown before the board stands at its tucked place.
Outcome Apply(const DockingInput& input) {
  Outcome out{input.window, std::nullopt, std::nullopt, false};
  for (const DockingStep& step : PlanDockingCheck(input)) {
    switch (step.kind) {
      case K::MoveWindow:
        out.window.left = step.left;
        out.window.top = step.top;
        break;
      case K::ShowStrip:
        EXPECT_EQ(out.window.left, kTuckedLeft) << "strip shown before the board is tucked";
        out.strip = true;
        break;
      case K::HideStrip:
        out.strip = false;
        break;
      case K::StripOnTop:
        out.stripOnTop = true;
        break;
      case K::WindowOnTop:
        out.boardOnTop = true;
        break;
      case K::WindowNotOnTop:
        out.boardOnTop = false;
        break;
    }
  }
  return out;
}

struct Row {
  const char* what;
  ScreenRect window;
  ScreenPoint pointer;
  bool shown;
  // expected
  int left;
  int top;
  std::optional<bool> strip;
  std::optional<bool> boardOnTop;
  bool stripOnTop;
};

const Row kRows[] = {
    // Tuck at the right edge.
    {"right edge exactly at SW, pointer left of it",
     {kRight, 200, kW, kH},
     {kRight - 1, 300},
     true,  //
     kTuckedLeft,
     200,
     true,
     false,
     true},
    {"right edge one pixel short never tucks",
     {kRight - 1, 200, kW, kH},
     {kRight - 2, 300},
     true,  //
     kRight - 1,
     200,
     std::nullopt,
     false,
     false},
    {"past the right edge tucks back to the sliver",
     {kSW - 100, 200, kW, kH},
     {10, 10},
     true,  //
     kTuckedLeft,
     200,
     true,
     false,
     true},
    {"pointer on the right edge line counts as inside",
     {kRight, 200, kW, kH},
     {kSW, 300},
     true,  //
     kRight,
     200,
     std::nullopt,
     std::nullopt,
     false},
    {"pointer on the bottom edge line counts as inside",
     {kRight, 200, kW, kH},
     {kSW - 300, 200 + kH},
     true,  //
     kRight,
     200,
     std::nullopt,
     std::nullopt,
     false},
    {"pointer one row below the bottom edge is outside",
     {kRight, 200, kW, kH},
     {kSW - 300, 201 + kH},
     true,  //
     kTuckedLeft,
     200,
     true,
     false,
     true},
    {"pointer on the left edge line counts as inside",
     {kRight, 200, kW, kH},
     {kRight, 300},
     true,  //
     kRight,
     200,
     false,
     std::nullopt,
     false},
    // Reveal at the right edge: the zone is 590 x 360 from the window's corner.
    {"tucked, pointer at (SW-1, T+360) reveals",
     {kTuckedLeft, 200, kW, kH},
     {kSW - 1, 200 + 360},
     true,  //
     kRight,
     200,
     false,
     true,
     false},
    {"tucked, pointer at (SW-1, T+361) does not",
     {kTuckedLeft, 200, kW, kH},
     {kSW - 1, 200 + 361},
     true,  //
     kTuckedLeft,
     200,
     std::nullopt,
     std::nullopt,
     false},
    {"tucked, pointer at (SW-1, T) reveals",
     {kTuckedLeft, 200, kW, kH},
     {kSW - 1, 200},
     true,  //
     kRight,
     200,
     false,
     true,
     false},
    {"tucked, pointer one row above the window stays tucked",
     {kTuckedLeft, 200, kW, kH},
     {kSW - 1, 199},
     true,  //
     kTuckedLeft,
     200,
     true,
     false,
     true},
    {"tucked, pointer left of the sliver keeps the strip",
     {kTuckedLeft, 200, kW, kH},
     {kSW - 10, 300},
     true,  //
     kTuckedLeft,
     200,
     true,
     false,
     true},
    {"shown board, pointer in its zone hides the strip",
     {kRight, 200, kW, kH},
     {kRight + 590, 560},
     true,  //
     kRight,
     200,
     false,
     std::nullopt,
     false},
    {"shown board, pointer right of the zone leaves the strip",
     {kRight, 200, kW, kH},
     {kRight + 591, 560},
     true,
     kRight,
     200,
     std::nullopt,
     std::nullopt,
     false},
    // Tuck at the top edge, and the corner.
    {"top edge tucks to 1 - H",
     {300, 0, kW, kH},
     {100, kH + 50},
     true,  //
     300,
     kTuckedTop,
     std::nullopt,
     false,
     false},
    {"one row below the top never tucks",
     {300, 1, kW, kH},
     {100, kH + 50},
     true,  //
     300,
     1,
     std::nullopt,
     false,
     false},
    {"top-right corner tucks both ways",
     {kRight, 0, kW, kH},
     {100, kH + 50},
     true,  //
     kTuckedLeft,
     kTuckedTop,
     true,
     false,
     true},
    // The way back from the top: the screen's top row within the window's columns.
    {"tucked at the top, pointer on the top row within its columns",
     {300, kTuckedTop, kW, kH},
     {300 + kW, 0},
     true,
     300,
     0,
     std::nullopt,
     true,
     false},
    {"tucked at the top, pointer on the top row beside its columns",
     {300, kTuckedTop, kW, kH},
     {301 + kW, 0},
     true,
     300,
     kTuckedTop,
     std::nullopt,
     false,
     false},
    {"tucked at the top, pointer one row down",
     {300, kTuckedTop, kW, kH},
     {400, 1},
     true,  //
     300,
     kTuckedTop,
     std::nullopt,
     std::nullopt,
     false},
    {"tucked in the corner, pointer in the top-right pixel",
     {kTuckedLeft, kTuckedTop, kW, kH},
     {kSW - 1, 0},
     true,
     kRight,
     0,
     false,
     true,
     false},
    // Not on the screen: hidden in the tray or minimised.
    {"hidden, at the right edge, pointer at the edge",
     {kTuckedLeft, 200, kW, kH},
     {kSW - 1, 300},
     false,  //
     kTuckedLeft,
     200,
     false,
     std::nullopt,
     false},
    {"hidden, touching the right edge, pointer away",
     {655, 475, kW, kH},
     {10, 10},
     false,  //
     655,
     475,
     false,
     std::nullopt,
     false},
    {"hidden at the top, pointer on the top row",
     {300, 0, kW, kH},
     {400, 0},
     false,  //
     300,
     0,
     false,
     std::nullopt,
     false},
    // A board in the middle is never moved.
    {"board in the middle, pointer away",
     {200, 150, kW, kH},
     {10, 10},
     true,  //
     200,
     150,
     std::nullopt,
     false,
     false},
};

TEST(DockingRulesTest, OneTickPerRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const Outcome out = Apply({row.pointer, row.window, kSW, row.shown});
    EXPECT_EQ(out.window.left, row.left);
    EXPECT_EQ(out.window.top, row.top);
    EXPECT_EQ(out.strip, row.strip);
    EXPECT_EQ(out.boardOnTop, row.boardOnTop);
    EXPECT_EQ(out.stripOnTop, row.stripOnTop);
  }
}

TEST(DockingRulesTest, ABoardThatStaysPutIsNeverMoved) {
  // Ticks on a settled state ask for no move, so the clock costs no window
  // traffic while nothing changes.
  const DockingInput settled[] = {
      {{kSW - 10, 300}, {kTuckedLeft, 200, kW, kH}, kSW, true},  // tucked, pointer beside it
      {{100, kH + 50}, {300, kTuckedTop, kW, kH}, kSW, true},    // tucked at the top
      {{kRight + 10, 210}, {kRight, 200, kW, kH}, kSW, true},    // revealed, pointer on it
      {{10, 10}, {200, 150, kW, kH}, kSW, true},                 // in the middle
  };
  for (const DockingInput& input : settled) {
    for (const DockingStep& step : PlanDockingCheck(input)) {
      EXPECT_NE(step.kind, K::MoveWindow) << "window at " << input.window.left << "," << input.window.top;
    }
  }
}

TEST(DockingRulesTest, TuckThenRevealRunInOneTickInTheirOrder) {
  // With a second screen to the right the pointer can stand past SW: the
  // tuck moves the board to the sliver, whose zone then holds the pointer.
  const std::vector<DockingStep> steps = PlanDockingCheck({{kSW + 50, 100}, {kRight, 50, kW, kH}, kSW, true});
  const std::vector<DockingStep> expected = {
      {K::MoveWindow, kTuckedLeft, 50}, {K::ShowStrip},   {K::StripOnTop}, {K::WindowNotOnTop},
      {K::MoveWindow, kRight, 50},      {K::WindowOnTop}, {K::HideStrip},
  };
  EXPECT_EQ(steps, expected);
}

TEST(DockingRulesTest, StripPlaceAndFollowing) {
  const ScreenRect tucked{kTuckedLeft, 200, kW, kH};
  const ScreenRect strip = DockingStripPlace(tucked);
  EXPECT_EQ(strip.left, kSW - 21);
  EXPECT_EQ(strip.top, 320);
  EXPECT_EQ(strip.width, 22);
  EXPECT_EQ(strip.height, 150);
  EXPECT_TRUE(StripFollowsWindow({kRight, 10, kW, kH}, kSW));
  EXPECT_FALSE(StripFollowsWindow({kRight - 1, 10, kW, kH}, kSW));
  EXPECT_EQ(RevealedLeft(tucked, kSW), kRight);
}

TEST(DockingRulesTest, StripCaptionIsTheShortNameTopToBottom) {
  const ControlDescription* button = DockingStripDescription().Find("按钮1");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->caption, "R\r\n\r\ni\r\n\r\nl\r\n\r\no");
  EXPECT_EQ(button->fontPixels, 12);
  EXPECT_EQ(button->width, DockingStripDescription().width);
  EXPECT_EQ(button->height, DockingStripDescription().height);
}

}  // namespace
}  // namespace tavrik
