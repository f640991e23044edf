#pragma once

#include <functional>
#include <string>

namespace tavrik {

// The back-ends that Linux chooses from at run time.
enum class HotkeyBackendKind {
  Portal,  // the desktop's GlobalShortcuts portal
  X11,     // passive grabs on the X server (under XWayland: only X11 windows' keys)
  None,    // no hotkeys
};

// What the choice looks at.
struct HotkeySession {
  std::string forced;    // "portal", "x11" or "none" force that one; anything else lets the session decide
  bool wayland = false;  // a Wayland session, whatever Qt draws with
  bool x11 = false;      // Qt talks to an X server
};

// In a Wayland session, the portal when it offers GlobalShortcuts 1 or later;
// otherwise X11 grabs where Qt has an X server; else none. `portalVersion`
// is asked only in a Wayland session that forces nothing.
HotkeyBackendKind ChooseHotkeyBackend(const HotkeySession& session,
                                      const std::function<unsigned()>& portalVersion);

}  // namespace tavrik
