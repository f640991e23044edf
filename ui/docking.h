#pragma once

#include <vector>

namespace tavrik {

// The board tucks itself away at the right or top edge of the screen when the
// pointer leaves it, and comes back when the pointer returns. These rules read
// plain numbers and return what to do, so they can be checked without a
// display; the board carries the steps out in order (Board::DockingCheck).

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// What one tick of the docking clock reads, afresh each time.
struct DockingInput {
  ScreenPoint pointer;
  ScreenRect window;        // the main window
  int screenWidth = 0;      // the primary screen's width
  bool windowShown = true;  // visible and not minimised
};

enum class DockingStepKind {
  MoveWindow,  // to (left, top); the strip follows when the window reaches the right edge
  ShowStrip,
  HideStrip,
  StripOnTop,
  WindowOnTop,
  WindowNotOnTop,
};

struct DockingStep {
  DockingStepKind kind;
  int left = 0;
  int top = 0;

  bool operator==(const DockingStep&) const = default;
};

// The reveal zone: a fixed area anchored at the window's top-left corner,
// smaller than the window itself.
inline constexpr int kRevealZoneWidth = 590;
inline constexpr int kRevealZoneHeight = 360;
// The strip hangs this far left of and below the window's top-left corner.
inline constexpr int kStripOffsetLeft = 20;
inline constexpr int kStripOffsetTop = 120;
inline constexpr int kStripWidth = 22;
inline constexpr int kStripHeight = 150;

// One tick: tuck away when the pointer is outside the window (bounds
// included), then reveal when it is in the reveal zone of where the window
// now stands. A window that is not shown (hidden in the tray, minimised) is
// left alone; only its strip is kept hidden.
std::vector<DockingStep> PlanDockingCheck(const DockingInput& input);

// Where the strip stands for a window at `window`: 20 px left of its left
// edge, 120 px below its top, 22 x 150.
ScreenRect DockingStripPlace(const ScreenRect& window);

// The moved event places the strip only for a window that reaches the right
// edge of the screen.
bool StripFollowsWindow(const ScreenRect& window, int screenWidth);

// The strip's click brings a window tucked at the right back to this left edge.
int RevealedLeft(const ScreenRect& window, int screenWidth);

}  // namespace tavrik
