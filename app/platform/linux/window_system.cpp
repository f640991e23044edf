#include "app/window_system.h"

#include <cstdlib>

namespace tavrik {

// Wayland does not let a program place its windows: where an X server is at
// hand (XWayland in a Wayland session) the board's windows go there,
// whatever carries the hotkeys.
void PreferPlaceableWindowSystem() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  if ((chosen == nullptr || *chosen == '\0') && display != nullptr && *display != '\0') {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
}

}  // namespace tavrik
