#pragma once

#include "hotkeys/hotkey_table.h"

#include <array>
#include <functional>

namespace tavrik {

inline constexpr int kStopEntry = kHotkeyEntryCount - 1;  // entries 0 to 59 play slots 1 to 60

// What a hotkey press can do; the board gives its slot table and its engine.
struct HotkeyActions {
  std::function<void(int slot)> playSlot;  // slot 1 to 60
  std::function<void()> stopPlayback;
};

// Hotkey identifiers of the 61 entries (0 when none is registered) and what a
// press of each does.
class DispatchTable {
public:
  explicit DispatchTable(HotkeyActions actions);

  void SetIdentifier(int entry, int identifier);
  int Identifier(int entry) const;

  // Runs the action of every entry whose identifier equals `identifier`, in
  // entry order; all 61 entries are compared.
  void DispatchHotkey(int identifier);

private:
  HotkeyActions m_actions;
  std::array<int, kHotkeyEntryCount> m_identifiers{};
};

}  // namespace tavrik
