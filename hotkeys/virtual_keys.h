#pragma once

#include "hotkeys/key_combination.h"

namespace tavrik {

// The numbers of the hotkey file: it stores a hotkey's key as a Windows
// virtual-key code and, for modifier codes outside 1 to 6, Windows modifier
// flags (hotkeys/hotkey_table.h). Only this file format and the Windows
// back-end speak these numbers; everything else speaks Key and Modifiers.

// The key that `virtualKey` names: Key::NotChosen for -1, Key::None for 0 and
// for every code that names no key of the board's.
Key KeyOfVirtualKey(int virtualKey);

// The virtual-key code of `key`: 0 for Key::None, -1 for Key::NotChosen.
int VirtualKeyOf(Key key);

// The modifiers of Windows modifier flags (MOD_ALT 1, MOD_CONTROL 2,
// MOD_SHIFT 4, MOD_WIN 8); other bits name no modifier.
Modifiers ModifiersOfFlags(unsigned flags);
unsigned FlagsOf(Modifiers modifiers);

// The combination that a stored modifier code and key code stand for.
KeyCombination StoredCombination(int modifierCode, int keyCode);

}  // namespace tavrik
