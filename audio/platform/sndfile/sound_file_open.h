#pragma once

#include <sndfile.h>

#include <cstddef>
#include <string>

namespace tavrik {

// Opens `path` (UTF-8) for decoding, recognising the format from the file's
// content. Anything but a plain file, a file that cannot be opened and an
// empty file are refused without touching their content, each with its line
// in the log. When libsndfile itself refused the file, `*decoderRefused` is
// set and the caller says why. Each system has its own twin
// (sound_file_open_posix.cpp, sound_file_open_windows.cpp).
SNDFILE* OpenSoundFile(const std::string& path, SF_INFO* info, bool* decoderRefused);

// How far into a file MPEG audio frames are looked for.
inline constexpr std::size_t kMpegSearchBytes = 64 * 1024;

}  // namespace tavrik
