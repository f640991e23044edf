// This user's data root on Linux: tavrik in the XDG data home.
#include "settings/data_root.h"
#include "settings/file_system.h"

#include <cstdlib>

namespace tavrik {

std::string UserDataRootForThisUser() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  return UserDataRoot(dataHome != nullptr ? dataHome : "", HomeFolder());
}

}  // namespace tavrik
