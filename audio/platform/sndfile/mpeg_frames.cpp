#include "audio/platform/sndfile/mpeg_frames.h"

namespace tavrik {

namespace {

constexpr int kFramesInARow = 3;

// Bit rates in kbit/s by [table][index - 1]: MPEG-1 layers I, II, III, then
// MPEG-2 and 2.5 layer I, then their layers II and III.
constexpr int kBitRates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct FrameHeader {
  int version = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int layer = 0;    // 1, 2 or 3
  int sampleRate = 0;
  std::size_t length = 0;  // bytes, header included
};

// The header at `p`, or length 0 when the four bytes are not one.
FrameHeader ReadHeader(const unsigned char* p) {
  FrameHeader header;
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
    return header;
  }
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int bitRateIndex = p[2] >> 4;
  const int sampleRateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3) {
    return header;  // reserved, or a free-format stream this check does not follow
  }
  header.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  header.layer = 4 - layerBits;
  const int table = header.version == 0 ? header.layer - 1 : header.layer == 1 ? 3 : 4;
  const long bitRate = kBitRates[table][bitRateIndex - 1] * 1000L;
  header.sampleRate = kSampleRates[header.version][sampleRateIndex];
  const long padding = (p[2] >> 1) & 1;
  long length = 0;
  if (header.layer == 1) {
    length = (12 * bitRate / header.sampleRate + padding) * 4;
  } else if (header.layer == 3 && header.version != 0) {
    length = 72 * bitRate / header.sampleRate + padding;
  } else {
    length = 144 * bitRate / header.sampleRate + padding;
  }
  header.length = static_cast<std::size_t>(length);
  return header;
}

}  // namespace

bool HoldsMpegAudioFrames(const unsigned char* bytes, std::size_t size) {
  for (std::size_t start = 0; start + 4 <= size; ++start) {
    const FrameHeader first = ReadHeader(bytes + start);
    if (first.length == 0) {
      continue;
    }
    std::size_t at = start;
    FrameHeader current = first;
    int found = 1;
    while (found < kFramesInARow) {
      at += current.length;
      if (at + 4 > size) {
        break;
      }
      current = ReadHeader(bytes + at);
      if (current.length == 0 || current.version != first.version || current.layer != first.layer ||
          current.sampleRate != first.sampleRate) {
        break;
      }
      ++found;
    }
    if (found == kFramesInARow) {
      return true;
    }
  }
  return false;
}

}  // namespace tavrik
