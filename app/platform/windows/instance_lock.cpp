// The single-instance lock on Windows: a named mutex of this session, named
// after the executable, held for as long as the board runs. The system drops
// it when the process ends, however it ends.
#include "app/startup_core.h"
#include "log/log.h"
#include "settings/platform/windows/wide_text.h"

#include <windows.h>

#include <string>

namespace tavrik {

InstanceLock LockInstance(std::string_view ownName) {
  static HANDLE held = nullptr;  // never closed: closing it would let the lock go
  if (held != nullptr) {
    return InstanceLock::Held;
  }
  if (ownName.empty()) {
    return InstanceLock::Unavailable;
  }
  // "Local\": the boards of this logon session meet here, as the process
  // list counts them. The executable's name alone names the lock, case kept,
  // so copies in other folders meet and a copy under another name does not.
  const std::wstring name = L"Local\\Tavrik.instance." + WideFromUtf8(ownName);
  // The object lives while any handle to it is open: the first board's,
  // kept to its end. Making it is one step, so of two boards started at the
  // same moment exactly one makes it; the other finds it there. Nobody waits
  // on it, so which thread made it does not matter.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    LogWarning(LogCategory::Ui, "cannot make the single-instance lock (error " + std::to_string(error) +
                                    "); running boards are counted instead");
    return InstanceLock::Unavailable;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return InstanceLock::HeldElsewhere;
  }
  held = mutex;
  return InstanceLock::Held;
}

}  // namespace tavrik
