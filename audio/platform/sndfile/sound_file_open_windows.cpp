// libsndfile declares sf_wchar_open only when asked to, and only after
// <windows.h>.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>

#include "audio/platform/sndfile/mpeg_frames.h"
#include "audio/platform/sndfile/sound_file_open.h"
#include "log/log.h"
#include "settings/platform/windows/wide_text.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavrik {

namespace {

// Whether the start of the open file holds MPEG audio frames.
bool StartsWithMpegAudio(int fd) {
  std::vector<unsigned char> bytes(kMpegSearchBytes);
  if (::_lseeki64(fd, 0, SEEK_SET) != 0) {
    return false;
  }
  const int count = ::_read(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
  return count > 0 && HoldsMpegAudioFrames(bytes.data(), static_cast<std::size_t>(count));
}

// What a path names when it is no plain file; nullptr for a plain file.
const char* NotAFile(unsigned short mode) {
  switch (mode & _S_IFMT) {
    case _S_IFREG:
      return nullptr;
    case _S_IFDIR:
      return "a folder";
    case _S_IFCHR:
      return "a device";
    default:
      return "no plain file";
  }
}

}  // namespace

// Names are UTF-8 here and UTF-16 for Windows: the ANSI calls would read the
// board's names (Chinese ones among the starter sounds) in the user's code
// page and find none of them. No file in a folder can turn into a pipe
// (Windows keeps those in a namespace of their own), so nothing here can
// block on one.
SNDFILE* OpenSoundFile(const std::string& path, SF_INFO* info, bool* decoderRefused) {
  if (path.empty() || path.back() == '\\') {
    return nullptr;  // a slot without a file names its folder
  }
  const std::wstring name = WideFromUtf8(path);
  struct _stat64 status {};
  if (::_wstat64(name.c_str(), &status) != 0) {
    LogWarning(LogCategory::Audio, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  int fd = -1;
  if (NotAFile(status.st_mode) == nullptr) {
    fd = ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0 || ::_fstat64(fd, &status) != 0) {
      LogWarning(LogCategory::Audio, "cannot open " + path + ": " + std::strerror(errno));
      if (fd >= 0) {
        ::_close(fd);
      }
      return nullptr;
    }
  }
  if (const char* what = NotAFile(status.st_mode)) {
    LogWarning(LogCategory::Audio, path + " is " + what + ", not a sound file");
    if (fd >= 0) {
      ::_close(fd);
    }
    return nullptr;
  }
  if (status.st_size == 0) {
    LogWarning(LogCategory::Audio, path + " cannot be decoded: the file is empty");
    ::_close(fd);
    return nullptr;
  }
  // By content first, as on every system (see sound_file_open_posix.cpp);
  // libsndfile closes the descriptor it is given, so it gets a copy. An MP3
  // with something before its first frame is opened by name once its frames
  // have been found.
  SNDFILE* file = nullptr;
  const int copy = ::_dup(fd);
  if (copy >= 0) {
    file = sf_open_fd(copy, SFM_READ, info, SF_TRUE);
  }
  if (file == nullptr && copy >= 0 && StartsWithMpegAudio(fd)) {
    *info = SF_INFO{};
    file = sf_wchar_open(name.c_str(), SFM_READ, info);
  }
  ::_close(fd);
  *decoderRefused = file == nullptr;
  return file;
}

}  // namespace tavrik
