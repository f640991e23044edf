// The single-instance lock: a file named after the executable in the user's
// runtime folder, held with flock for as long as the board runs. The kernel
// drops the lock when the process ends, however it ends.
#include "app/startup_core.h"
#include "log/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavrik {

namespace {

// A folder of this user's alone: its own, and nobody else may write in it.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 0022) == 0;
}

bool MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  return IsPrivateFolder(path);
}

// The folder of the locks: under $XDG_RUNTIME_DIR (per user, on a memory file
// system, emptied at log-out), else a folder of this user's own in /tmp.
std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
    const std::string folder = std::string(runtime) + "/tavrik";
    return MakePrivateFolder(folder) ? folder : std::string();
  }
  const std::string folder = "/tmp/tavrik-" + std::to_string(::geteuid());
  return MakePrivateFolder(folder) ? folder : std::string();
}

}  // namespace

InstanceLock LockInstance(std::string_view ownName) {
  static int held = -1;  // kept open until the process ends: closing it would let the lock go
  if (held >= 0) {
    return InstanceLock::Held;
  }
  const std::string folder = LockFolder();
  if (folder.empty() || ownName.empty()) {
    LogWarning(LogCategory::Ui, "no folder for the single-instance lock; running boards are counted instead");
    return InstanceLock::Unavailable;
  }
  // The executable's name alone names the lock: copies in other folders meet
  // here, and a copy under another name is another program.
  const std::string path = folder + "/" + std::string(ownName);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    LogWarning(LogCategory::Ui, "cannot open the single-instance lock " + path + ": " + std::strerror(errno) +
                                    "; running boards are counted instead");
    return InstanceLock::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    held = fd;
    return InstanceLock::Held;
  }
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) {
    return InstanceLock::HeldElsewhere;
  }
  LogWarning(LogCategory::Ui, "cannot take the single-instance lock " + path + ": " + std::strerror(error) +
                                  "; running boards are counted instead");
  return InstanceLock::Unavailable;
}

}  // namespace tavrik
