// Removing the temporaries of interrupted writes. A write holds an exclusive
// lock on its temporary from its creation until it is renamed into place, so
// a temporary whose lock can be taken belongs to no live write.
#include "log/log.h"
#include "settings/settings_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tavrik {

namespace {

bool RemoveIfAbandoned(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool removed = false;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

int RemoveStaleSettingsTemporaries(const std::string& folder) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    return 0;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(directory)) {
    if (IsSettingsTemporaryName(entry->d_name)) {
      candidates.push_back(folder + "/" + entry->d_name);
    }
  }
  ::closedir(directory);
  int removed = 0;
  for (const std::string& path : candidates) {
    if (RemoveIfAbandoned(path)) {
      ++removed;
      LogInfo(LogCategory::Settings, "removed the temporary of an interrupted write: " + path);
    }
  }
  return removed;
}

}  // namespace tavrik
