// The run directory on Windows: the folder of the executable that
// GetModuleFileNameW names, as the board's UTF-8.
#include "settings/data_files.h"
#include "settings/platform/windows/wide_text.h"

#include <windows.h>

namespace tavrik {

std::string RunDirectory() {
  // A path longer than MAX_PATH is cut to fit the buffer and reported with
  // ERROR_INSUFFICIENT_BUFFER: grow until it fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return ".";
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return ".";
  }
  // "C:\Tavrik.exe" gives "C:": the suffixes begin with their own separator.
  return Utf8FromWide(std::wstring_view(path).substr(0, separator));
}

}  // namespace tavrik
