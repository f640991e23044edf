#pragma once

// The autostart entry on Windows: the value "tavrik" under the Run key,
// which Windows reads at every logon. The key handles are parameters so that
// a test can hand in a key opened without the right to write.

#include "extras/autostart_entry.h"

#include <windows.h>

#include <string>

namespace tavrik {

inline constexpr wchar_t kRunKeyPath[] = L"software\\microsoft\\windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"tavrik";

// The Run key under `root`, for reading and writing where this user may
// write there (created when missing), else for reading; null when it cannot
// be opened at all. The caller closes it.
HKEY OpenRunKey(HKEY root);

// Sets the value to `command` in `machine` (the Run key of
// HKEY_LOCAL_MACHINE, for every user); where that is refused, in `user` (the
// Run key of HKEY_CURRENT_USER) and reports ThisUserOnly. Either key may be
// null.
AutostartResult SetRunValue(HKEY machine, HKEY user, const std::wstring& command);

// Deletes the value from both keys; Done when neither holds it afterwards.
AutostartResult DeleteRunValue(HKEY machine, HKEY user);

}  // namespace tavrik
