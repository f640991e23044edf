// Removing the temporaries of interrupted writes on Windows. A write keeps
// its temporary open without sharing from its creation until it is moved
// into place, so a temporary that can be deleted belongs to no live write.
#include "log/log.h"
#include "settings/platform/windows/wide_text.h"
#include "settings/settings_temporaries.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tavrik {

int RemoveStaleSettingsTemporaries(const std::string& folder) {
  const std::wstring wideFolder = WideFromUtf8(folder);
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((wideFolder + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    return 0;
  }
  std::vector<std::wstring> candidates;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        IsSettingsTemporaryName(Utf8FromWide(entry.cFileName))) {
      candidates.push_back(wideFolder + L"\\" + entry.cFileName);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  int removed = 0;
  for (const std::wstring& path : candidates) {
    if (DeleteFileW(path.c_str())) {
      ++removed;
      LogInfo(LogCategory::Settings, "removed the temporary of an interrupted write: " + Utf8FromWide(path));
    }
  }
  return removed;
}

}  // namespace tavrik
