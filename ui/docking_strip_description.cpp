#include "ui/docking_strip_description.h"

#include "ui/docking.h"

namespace tavrik {

namespace {

using docking_strip::kRevealButton;

WindowDescription BuildDockingStrip() {
  WindowDescription window;
  window.name = "停靠条";
  window.title = "";
  window.width = kStripWidth;
  window.height = kStripHeight;
  window.showInTaskbar = false;
  using K = ControlKind;
  // One button fills the whole strip.
  window.controls.push_back(
      {K::PushButton, "按钮1", "", 0, 0, kStripWidth, kStripHeight, docking_strip::kCaption, 12});
  window.Bind(kRevealButton, ControlEvent::Clicked, DockingStripHandler::RevealFromStrip);
  return window;
}

}  // namespace

const WindowDescription& DockingStripDescription() {
  static const WindowDescription description = BuildDockingStrip();
  return description;
}

}  // namespace tavrik
