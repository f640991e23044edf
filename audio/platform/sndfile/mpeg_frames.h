#pragma once

#include <cstddef>

namespace tavrik {

// Whether `bytes` hold MPEG audio: three frame headers in a row, each where
// the one before says the next begins. libsndfile recognises an MP3 only by
// its first bytes; this finds one that has something else in front of them.
bool HoldsMpegAudioFrames(const unsigned char* bytes, std::size_t size);

}  // namespace tavrik
