// Autostart on Windows: the value "tavrik" under the Run key of
// HKEY_LOCAL_MACHINE, as the board has always written it, and under the Run
// key of HKEY_CURRENT_USER when the user has no right to write for every
// user (every user without an elevated session).
#include "extras/platform/windows/run_key.h"
#include "settings/platform/windows/wide_text.h"

#include <algorithm>

namespace tavrik {
namespace {

bool HoldsValue(HKEY key) {
  return key != nullptr &&
         RegQueryValueExW(key, kRunValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Deleted, or never there.
bool DeleteValue(HKEY key) {
  if (key == nullptr) {
    return true;
  }
  const LSTATUS status = RegDeleteValueW(key, kRunValueName);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || !HoldsValue(key);
}

// Closes a key when it goes out of scope.
class RunKey {
public:
  explicit RunKey(HKEY root) : m_key(OpenRunKey(root)) {}
  RunKey(const RunKey&) = delete;
  RunKey& operator=(const RunKey&) = delete;
  ~RunKey() {
    if (m_key != nullptr) {
      RegCloseKey(m_key);
    }
  }
  HKEY get() const { return m_key; }

private:
  HKEY m_key;
};

}  // namespace

HKEY OpenRunKey(HKEY root) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, kRunKeyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    return key;
  }
  if (RegOpenKeyExW(root, kRunKeyPath, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    return key;
  }
  return nullptr;
}

AutostartResult SetRunValue(HKEY machine, HKEY user, const std::wstring& command) {
  // REG_SZ with its terminating zero.
  const auto* data = reinterpret_cast<const BYTE*>(command.c_str());
  const auto size = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  if (machine != nullptr && RegSetValueExW(machine, kRunValueName, 0, REG_SZ, data, size) == ERROR_SUCCESS) {
    // A per-user entry left from an earlier choice would start a second board
    // at logon, which would meet the first and say so.
    DeleteValue(user);
    return AutostartResult::Done;
  }
  if (user != nullptr && RegSetValueExW(user, kRunValueName, 0, REG_SZ, data, size) == ERROR_SUCCESS) {
    return AutostartResult::ThisUserOnly;
  }
  return AutostartResult::Failed;
}

AutostartResult DeleteRunValue(HKEY machine, HKEY user) {
  const bool machineClear = DeleteValue(machine);
  const bool userClear = DeleteValue(user);
  return machineClear && userClear ? AutostartResult::Done : AutostartResult::Failed;
}

AutostartResult SetAutostartEntry(const std::string& executable) {
  // Windows starts the entry as a command line: backslashes, and quotes
  // around a path with a blank in it ("C:\Program Files\...").
  std::wstring command = WideFromUtf8(executable);
  std::replace(command.begin(), command.end(), L'/', L'\\');
  if (command.find(L' ') != std::wstring::npos) {
    command = L'"' + command + L'"';
  }
  const RunKey machine(HKEY_LOCAL_MACHINE);
  const RunKey user(HKEY_CURRENT_USER);
  return SetRunValue(machine.get(), user.get(), command);
}

// Only the Linux packages ever moved the board (from /opt/tavrik): a Run
// value never names that place, so there is nothing to move here.
AutostartResult MoveAutostartEntry(const std::string&, const std::string&) {
  return AutostartResult::Done;
}

AutostartResult RemoveAutostartEntry() {
  const RunKey machine(HKEY_LOCAL_MACHINE);
  const RunKey user(HKEY_CURRENT_USER);
  return DeleteRunValue(machine.get(), user.get());
}

}  // namespace tavrik
