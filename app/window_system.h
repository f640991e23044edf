#pragma once

namespace tavrik {

// Chooses, unless the user did (QT_QPA_PLATFORM), a window system that lets
// the board place and dock its windows itself. Call it in main(), before any
// thread starts and before the application is made.
void PreferPlaceableWindowSystem();

}  // namespace tavrik
