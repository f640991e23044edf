// This user's data root on Windows: Tavrik in the local application data,
// which stays on this machine (a roaming profile would carry every sound to
// each logon).
#include "settings/data_root.h"
#include "settings/platform/windows/wide_text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace tavrik {

std::string UserDataRootForThisUser() {
  PWSTR folder = nullptr;
  std::string root;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    root = Utf8FromWide(folder) + "\\Tavrik";
  }
  CoTaskMemFree(folder);
  return root;
}

}  // namespace tavrik
