#pragma once

#include "ui/window_description.h"

namespace tavrik {

// The narrow handle that stands beside the board while it is tucked away at
// the right edge of the screen.
const WindowDescription& DockingStripDescription();

// What the strip's controls do (DockingStrip::OnEvent).
enum class DockingStripHandler {
  RevealFromStrip,  // `按钮1`: brings the board back
};

// The strip's controls that the code reaches by name, by role.
namespace docking_strip {
inline constexpr ControlName kRevealButton{"按钮1", ControlKind::PushButton};

inline constexpr ControlName kNamedControls[] = {kRevealButton};

// The short program name, one character a line with an empty line between
// characters, in the line breaks of the board's own files.
inline constexpr const char* kCaption = "R\r\n\r\ni\r\n\r\nl\r\n\r\no";
}  // namespace docking_strip

}  // namespace tavrik
