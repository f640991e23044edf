#include "ui/autostart_window_description.h"

namespace tavrik {

namespace {

using autostart_window::kConfirmButton;

WindowDescription BuildAutostartWindow() {
  WindowDescription window;
  window.name = "启动窗口";
  window.title = "开机启动项设置";
  window.width = 182;
  window.height = 83;
  window.showInTaskbar = false;
  using K = ControlKind;
  // One page without a caption: the container serves as the frame of the two
  // controls, which sit on the page.
  window.controls.push_back({K::PageContainer, "选择夹1", "", 8, 32, 168, 40});
  window.controls.push_back({K::Page, "选择夹1页1", "选择夹1", 0, 0, 168, 40});
  window.controls.push_back(
      {K::CheckBox, "选择框1", "选择夹1页1", 8, 8, 104, 24, "开机启动", 0, "", 0x000000});
  // Overlaps the right-hand 16 pixels of the check box, as it always has.
  window.controls.push_back({K::PushButton, "按钮1", "选择夹1页1", 96, 8, 64, 24, "确定"});
  // The check box is read when confirming.
  window.Bind(kConfirmButton, ControlEvent::Clicked, AutostartWindowHandler::ConfirmAutostart);
  return window;
}

}  // namespace

const WindowDescription& AutostartWindowDescription() {
  static const WindowDescription description = BuildAutostartWindow();
  return description;
}

}  // namespace tavrik
