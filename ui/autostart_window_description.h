#pragma once

#include "ui/window_description.h"

namespace tavrik {

// The window in which the user turns starting at login on and off.
const WindowDescription& AutostartWindowDescription();

// What the autostart window's controls do (AutostartWindow::OnEvent).
enum class AutostartWindowHandler {
  ConfirmAutostart,  // "确定"
};

// The autostart window's controls that the code reaches by name, by role.
namespace autostart_window {
inline constexpr ControlName kFrame{"选择夹1", ControlKind::PageContainer};
inline constexpr ControlName kStartBox{"选择框1", ControlKind::CheckBox};
inline constexpr ControlName kConfirmButton{"按钮1", ControlKind::PushButton};

inline constexpr ControlName kNamedControls[] = {kFrame, kStartBox, kConfirmButton};
}  // namespace autostart_window

}  // namespace tavrik
