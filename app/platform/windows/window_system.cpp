#include "app/window_system.h"

namespace tavrik {

// Windows lets a program place its windows, and Qt has one platform plugin
// for it. A DISPLAY variable means nothing here (Wine passes its own on).
void PreferPlaceableWindowSystem() {}

}  // namespace tavrik
