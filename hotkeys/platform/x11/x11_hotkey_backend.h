#pragma once

#include "hotkeys/hotkey_service.h"

#include <memory>

namespace tavrik {

// Passive key grabs on the root window of Qt's own X connection. Without one
// (offscreen, Qt on Wayland) every registration is refused. `reach` is what
// the grabs reach in this session: under XWayland, only X11 windows' keys.
std::unique_ptr<HotkeyBackend> CreateX11HotkeyBackend(HotkeyReach reach);

// Whether Qt talks to an X server, so that grabs can work.
bool HasX11Connection();

}  // namespace tavrik
