/*
 * Writes synthetic sound files through libsndfile and decodes them back as reference samples, plus
 * helpers that scan a sample vector for its peak or its first sound. WriteToneFile turns a seed
 * into a sine and hands it to WriteWave, while DecodeReference yields interleaved stereo that Peak
 * and FirstSound search by sample index.
 */
#include "tests/support/sound_fixtures.h"

#include <sndfile.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrik::test {

bool WriteWave(const std::string& path, int format, int rate, int channels, int frames,
               const std::function<double(int frame, int channel)>& wave) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  // Samples are interleaved: frame i, channel c sits at i * channels + c, so stereo frame 2 fills
  // indices 4 and 5.
  std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      samples[static_cast<std::size_t>(i * channels + c)] =
          static_cast<float>(std::clamp(wave(i, c), -1.0, 1.0));
    }
  }
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  // Returns true only if libsndfile took every frame; after a short write the file still exists
  // but the result is false.
  return written == frames;
}

bool WriteToneFile(const std::string& path, int format, int frames, int seed, int rate, int channels) {
  // Seeds map onto eight frequencies: seed 3 gives 110 * 4 = 440 Hz, and seed 8 wraps back to 110
  // Hz.
  const double frequency = 110.0 * (1 + seed % 8);
  return WriteWave(path, format, rate, channels, frames, [frequency, rate](int i, int c) {
    // The 0.7 rad offset makes the first sample nonzero; odd channels are quieter and are shifted
    // by their channel index in radians.
    const double phase = 2.0 * M_PI * frequency * i / rate + 0.7;
    return (c % 2 == 0 ? 0.5 : 0.4) * std::sin(phase + static_cast<double>(c));
  });
}

std::vector<float> DecodeReference(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<float> out;
  if (file == nullptr) {
    return out;
  }
  std::vector<float> buffer(4096 * static_cast<std::size_t>(info.channels));
  while (true) {
    const sf_count_t got = sf_readf_float(file, buffer.data(), 4096);
    if (got <= 0) {
      break;
    }
    for (sf_count_t i = 0; i < got; ++i) {
      const float left = buffer[static_cast<std::size_t>(i * info.channels)];
      // Mono is copied into both slots and channels past the second are dropped; the sample rate
      // is not converted.
      const float right = info.channels > 1 ? buffer[static_cast<std::size_t>(i * info.channels + 1)] : left;
      out.push_back(left);
      out.push_back(right);
    }
  }
  sf_close(file);
  return out;
}

float Peak(const std::vector<float>& samples, std::size_t from, std::size_t count) {
  float peak = 0.0f;
  for (std::size_t i = from; i < samples.size() && i < from + count; ++i) {
    peak = std::max(peak, std::fabs(samples[i]));
  }
  return peak;
}

long FirstSound(const std::vector<float>& samples, std::size_t from, float threshold) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > threshold) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

}  // namespace tavrik::test
