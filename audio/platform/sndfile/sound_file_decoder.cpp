#include "audio/platform/sndfile/sound_file_decoder.h"

#include "audio/platform/sndfile/mpeg_frames.h"
#include "log/log.h"

#include <SDL.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tavrik {

namespace {

constexpr std::size_t kScratchFrames = 1024;
constexpr std::size_t kMpegSearchBytes = 64 * 1024;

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

// Why libsndfile refused a plain file that is not empty. Its own words are
// kept where they are true; for an MPEG stream cut short it says "File does
// not exist or is not a regular file (possibly a pipe?)", which is never
// true of a file the board has just found to be a plain one.
std::string WhyNotDecoded() {
  switch (sf_error(nullptr)) {
    case SF_ERR_UNRECOGNISED_FORMAT:
    case SF_ERR_MALFORMED_FILE:
    case SF_ERR_UNSUPPORTED_ENCODING:
      return sf_strerror(nullptr);
    default:
      return "its sound could not be read (the file looks cut short or damaged)";
  }
}

}  // namespace

std::unique_ptr<SoundFileDecoder> SoundFileDecoder::Open(const std::string& path, int outputFrequency) {
  // A slot without a file names its folder: that is no fault worth a line.
  if (path.empty() || path.back() == '/') {
    return nullptr;
  }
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
  SF_INFO info{};
  SNDFILE* file = OpenByContent(path, fd, &info);
  ::close(fd);
  if (file == nullptr) {
    LogWarning(LogCategory::Audio, path + " cannot be decoded: " + WhyNotDecoded());
    return nullptr;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    LogWarning(LogCategory::Audio, path + " cannot be decoded: it has no channels or no sample rate");
    sf_close(file);
    return nullptr;
  }
  std::unique_ptr<SoundFileDecoder> decoder(
      new SoundFileDecoder(file, info.channels, info.samplerate, outputFrequency));
  if (!decoder->Convert()) {
    return nullptr;
  }
  return decoder;
}

SoundFileDecoder::SoundFileDecoder(sf_private_tag* file, int channels, int sampleRate, int outputFrequency)
    : m_file(file),
      m_channels(channels),
      m_sampleRate(sampleRate),
      m_outputFrequency(outputFrequency),
      m_scratch(kScratchFrames * static_cast<std::size_t>(std::max(channels, 2))) {}

SoundFileDecoder::~SoundFileDecoder() {
  if (m_converter != nullptr) {
    SDL_FreeAudioStream(m_converter);
  }
  sf_close(m_file);
}

bool SoundFileDecoder::Convert() {
  if (m_sampleRate == m_outputFrequency && m_channels <= 2) {
    return true;  // read directly; mono is widened in place
  }
  m_converter = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(std::min(m_channels, 255)), m_sampleRate,
                                   AUDIO_F32SYS, 2, m_outputFrequency);
  return m_converter != nullptr;
}

std::size_t SoundFileDecoder::Read(float* out, std::size_t frames) {
  if (m_atEnd) {
    return 0;
  }
  if (m_converter != nullptr) {
    return ReadConverted(out, frames);
  }
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t want = std::min(frames - done, kScratchFrames);
    sf_count_t got = 0;
    if (m_channels == 2) {
      got = sf_readf_float(m_file, out + done * 2, static_cast<sf_count_t>(want));
    } else {
      got = sf_readf_float(m_file, m_scratch.data(), static_cast<sf_count_t>(want));
      for (sf_count_t i = 0; i < got; ++i) {
        out[(done + static_cast<std::size_t>(i)) * 2] = m_scratch[static_cast<std::size_t>(i)];
        out[(done + static_cast<std::size_t>(i)) * 2 + 1] = m_scratch[static_cast<std::size_t>(i)];
      }
    }
    if (got <= 0) {
      m_atEnd = true;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t SoundFileDecoder::ReadConverted(float* out, std::size_t frames) {
  const int frameBytes = static_cast<int>(2 * sizeof(float));
  std::size_t done = 0;
  while (done < frames) {
    const int wantBytes = static_cast<int>((frames - done) * 2 * sizeof(float));
    const int got = SDL_AudioStreamGet(m_converter, out + done * 2, wantBytes);
    if (got > 0) {
      done += static_cast<std::size_t>(got / frameBytes);
      continue;
    }
    if (m_sourceDrained) {
      m_atEnd = true;
      break;
    }
    const sf_count_t read = sf_readf_float(m_file, m_scratch.data(), static_cast<sf_count_t>(kScratchFrames));
    if (read <= 0) {
      SDL_AudioStreamFlush(m_converter);
      m_sourceDrained = true;
      continue;
    }
    if (SDL_AudioStreamPut(m_converter, m_scratch.data(),
                           static_cast<int>(read * m_channels * static_cast<sf_count_t>(sizeof(float)))) !=
        0) {
      m_atEnd = true;
      break;
    }
  }
  return done;
}

bool SoundFileDecoder::Rewind() {
  if (sf_seek(m_file, 0, SEEK_SET) < 0) {
    return false;
  }
  if (m_converter != nullptr) {
    SDL_AudioStreamClear(m_converter);
  }
  m_atEnd = false;
  m_sourceDrained = false;
  return true;
}

}  // namespace tavrik
