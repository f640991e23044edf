// The process list from a Tool Help snapshot: the file name of each
// process's executable.
#include "app/startup_core.h"
#include "settings/platform/windows/wide_text.h"

#include <windows.h>

#include <tlhelp32.h>

namespace tavrik {

std::vector<std::string> RunningExecutableNames() {
  std::vector<std::string> names;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return names;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // The system idle process (identifier 0) is no program. It is skipped by
    // its identifier, not as the first record: Wine lists the caller first.
    if (entry.th32ProcessID != 0) {
      names.push_back(Utf8FromWide(entry.szExeFile));
    }
  }
  CloseHandle(snapshot);
  return names;
}

std::string OwnExecutableName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/");
  return Utf8FromWide(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

}  // namespace tavrik
