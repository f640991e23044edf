#include "ui/docking.h"

namespace tavrik {

namespace {

// Every bound included: a pointer on the line left + width or top + height
// is still over the window.
bool Inside(const ScreenPoint& p, const ScreenRect& w) {
  return w.left <= p.x && p.x <= w.left + w.width && w.top <= p.y && p.y <= w.top + w.height;
}

bool InRevealZone(const ScreenPoint& p, const ScreenRect& w) {
  return w.left <= p.x && p.x <= w.left + kRevealZoneWidth && w.top <= p.y &&
         p.y <= w.top + kRevealZoneHeight;
}

}  // namespace

std::vector<DockingStep> PlanDockingCheck(const DockingInput& input) {
  std::vector<DockingStep> steps;
  if (!input.windowShown) {
    // Hidden in the tray or minimised: nothing on the screen to tuck or bring
    // back, and no strip without its window.
    steps.push_back({DockingStepKind::HideStrip});
    return steps;
  }
  const ScreenPoint& p = input.pointer;
  const int sw = input.screenWidth;
  ScreenRect w = input.window;
  const int tuckedTop = 1 - w.height;  // only the bottom row stays on the screen
  const int tuckedLeft = sw - 1;       // only the left column stays on the screen

  // Tuck away. Each rule reads where the one before left the window, so the
  // top-right corner tucks both ways in one tick.
  if (!Inside(p, w)) {
    if (w.top == 0) {
      w.top = tuckedTop;
      steps.push_back({DockingStepKind::MoveWindow, w.left, w.top});
    }
    if (w.left + w.width >= sw) {
      if (w.left != tuckedLeft) {
        w.left = tuckedLeft;
        steps.push_back({DockingStepKind::MoveWindow, w.left, w.top});
      }
      steps.push_back({DockingStepKind::ShowStrip});
      steps.push_back({DockingStepKind::StripOnTop});
    }
    steps.push_back({DockingStepKind::WindowNotOnTop});
  }

  // Reveal from the top: the reveal zone of a window tucked at the top lies
  // wholly above the screen, so the pointer touching the screen's top edge
  // within the window's columns brings it down instead.
  if (w.top == tuckedTop && p.y <= 0 && w.left <= p.x && p.x <= w.left + w.width) {
    w.top = 0;
    steps.push_back({DockingStepKind::MoveWindow, w.left, w.top});
    steps.push_back({DockingStepKind::WindowOnTop});
  }

  // Reveal at the right, in the zone of where the window stands now.
  if (InRevealZone(p, w)) {
    if (w.left == tuckedLeft) {
      w.left = sw - w.width;
      steps.push_back({DockingStepKind::MoveWindow, w.left, w.top});
      steps.push_back({DockingStepKind::WindowOnTop});
    }
    steps.push_back({DockingStepKind::HideStrip});
  }
  return steps;
}

ScreenRect DockingStripPlace(const ScreenRect& window) {
  return {window.left - kStripOffsetLeft, window.top + kStripOffsetTop, kStripWidth, kStripHeight};
}

bool StripFollowsWindow(const ScreenRect& window, int screenWidth) {
  return window.left + window.width >= screenWidth;
}

int RevealedLeft(const ScreenRect& window, int screenWidth) {
  return screenWidth - window.width;
}

}  // namespace tavrik
