#include "audio/platform/sndfile/mpeg_frames.h"
#include "audio/platform/sndfile/sound_file_open.h"
#include "log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavrik {

namespace {

// Whether the start of the open file holds MPEG audio frames.
bool StartsWithMpegAudio(int fd) {
  std::vector<unsigned char> bytes(kMpegSearchBytes);
  const ssize_t count = ::pread(fd, bytes.data(), bytes.size(), 0);
  return count > 0 && HoldsMpegAudioFrames(bytes.data(), static_cast<std::size_t>(count));
}

// Opens the file by its content alone. Given a name, libsndfile guesses MPEG
// from ".mp3" when nothing else matched, and the MPEG decoder then prints
// pages of complaints about a text file to the terminal; every file in mp3/
// is called ".mp3", whatever it holds. An MP3 with something before its first
// frame, which the content check misses, is opened by name once its frames
// have been found.
SNDFILE* OpenByContent(const std::string& path, int fd, SF_INFO* info) {
  // libsndfile closes the descriptor it is given, at sf_close or when the
  // open fails, so it gets a copy of its own.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return nullptr;
  }
  if (SNDFILE* file = sf_open_fd(copy, SFM_READ, info, SF_TRUE)) {
    return file;
  }
  if (!StartsWithMpegAudio(fd)) {
    return nullptr;
  }
  // libsndfile opens the name itself, blocking: only while it still names
  // the plain file looked at.
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return nullptr;
  }
  *info = SF_INFO{};
  return sf_open(path.c_str(), SFM_READ, info);
}

// What a path names when it is no plain file, in the host's words; nullptr
// for a plain file.
const char* NotAFile(mode_t mode) {
  if (S_ISREG(mode)) {
    return nullptr;
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISDIR(mode)) {
    return "a folder";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "a device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "no plain file";
}

}  // namespace

SNDFILE* OpenSoundFile(const std::string& path, SF_INFO* info, bool* decoderRefused) {
  // Anything but a plain file is refused before it is opened, so that no
  // device is touched; the plain file is opened without blocking (a FIFO put
  // there between the look and the open would otherwise wait for a writer
  // on the interface thread) and looked at again once open.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    LogWarning(LogCategory::Audio, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  int fd = -1;
  if (NotAFile(status.st_mode) == nullptr) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 || ::fstat(fd, &status) != 0) {
      LogWarning(LogCategory::Audio, "cannot open " + path + ": " + std::strerror(errno));
      if (fd >= 0) {
        ::close(fd);
      }
      return nullptr;
    }
  }
  if (const char* what = NotAFile(status.st_mode)) {
    LogWarning(LogCategory::Audio, path + " is " + what + ", not a sound file");
    if (fd >= 0) {
      ::close(fd);
    }
    return nullptr;
  }
  if (status.st_size == 0) {
    LogWarning(LogCategory::Audio, path + " cannot be decoded: the file is empty");
    ::close(fd);
    return nullptr;
  }
  SNDFILE* file = OpenByContent(path, fd, info);
  ::close(fd);
  *decoderRefused = file == nullptr;
  return file;
}

}  // namespace tavrik
