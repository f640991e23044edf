#pragma once

namespace tavrik {

// Loads the platform's font configuration ahead of the first text the board
// measures, where the platform has one to load; needs no application and may
// run on any thread.
void LoadFontConfiguration();

}  // namespace tavrik
