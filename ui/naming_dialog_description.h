#pragma once

#include "ui/window_description.h"

namespace tavrik {

// The dialog in which a sound just chosen for a slot is named.
const WindowDescription& NamingDialogDescription();

// What the naming dialog's controls do (NamingDialog::OnEvent).
enum class NamingDialogHandler {
  ConfirmSoundName,  // "确认"
};

// The naming dialog's controls that the code reaches by name, by role.
namespace naming_dialog {
inline constexpr ControlName kNameBox{"编辑框1", ControlKind::EditBox};
inline constexpr ControlName kConfirmButton{"按钮1", ControlKind::PushButton};

inline constexpr ControlName kNamedControls[] = {kNameBox, kConfirmButton};
}  // namespace naming_dialog

}  // namespace tavrik
