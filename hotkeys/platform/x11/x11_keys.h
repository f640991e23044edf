#pragma once

#include "hotkeys/key_combination.h"

#include <cstdint>

namespace tavrik {

// The X keysym of `key`, or 0 when the key is one that no hotkey grabs here.
std::uint32_t KeysymOf(Key key);

}  // namespace tavrik
