#pragma once

#include "ui/window_description.h"

namespace tavrik {

// The dialog in which a slot's hotkey is chosen.
const WindowDescription& HotkeyDialogDescription();

// What the hotkey dialog's controls do (HotkeyDialog::OnEvent).
enum class HotkeyDialogHandler {
  ChooseModifier,  // a radio button; the binding's argument is its modifier code
  Confirm,         // "确认"
  Cancel,          // "取消"
};

// The hotkey dialog's controls that the code reaches by name, by role.
namespace hotkey_dialog {
inline constexpr ControlName kShiftButton{"单选框1", ControlKind::RadioButton};
inline constexpr ControlName kCtrlButton{"单选框2", ControlKind::RadioButton};
inline constexpr ControlName kAltButton{"单选框3", ControlKind::RadioButton};  // "AIL"
inline constexpr ControlName kNoModifierButton{"单选框4", ControlKind::RadioButton};
inline constexpr ControlName kKeyList{"组合框1", ControlKind::ComboBox};
inline constexpr ControlName kConfirmButton{"按钮1", ControlKind::PushButton};
inline constexpr ControlName kCancelButton{"按钮2", ControlKind::PushButton};
// What the desktop made of the slot's hotkey, where the desktop binds hotkeys
// itself (the GlobalShortcuts portal); empty otherwise.
inline constexpr ControlName kDesktopAnswer{"标签3", ControlKind::Label};

// The radio buttons and the modifier code each stands for.
struct ModifierButton {
  ControlName button;
  int code;
};
inline constexpr ModifierButton kModifierButtons[] = {
    {kNoModifierButton, 0}, {kCtrlButton, 1}, {kShiftButton, 2}, {kAltButton, 4}};

inline constexpr ControlName kNamedControls[] = {kShiftButton,      kCtrlButton,   kAltButton,
                                                 kNoModifierButton, kKeyList,      kConfirmButton,
                                                 kCancelButton,     kDesktopAnswer};
}  // namespace hotkey_dialog

}  // namespace tavrik
