// How long the interface thread waits in StreamFree (BASS_StreamFree's
// place) while the feeder tops up a stream that is costly to decode: a
// 192 kHz, 8-channel file, converted to 44.1 kHz stereo. The feeder holds the
// stream's lock while it decodes; the wait should stay within one chunk of
// decoding, whatever is left to top up. Runs on SDL's dummy driver.
#include "audio/audio_library.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFileRate = 192000;
constexpr int kFileChannels = 8;
constexpr int kSeconds = 20;
constexpr int kReleases = 300;

bool WriteHeavyFile(const std::string& path) {
  SF_INFO info{};
  info.samplerate = kFileRate;
  info.channels = kFileChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  std::vector<float> block(static_cast<std::size_t>(kFileRate) * kFileChannels);
  for (int s = 0; s < kSeconds; ++s) {
    for (std::size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<float>(0.3 * std::sin(0.001 * static_cast<double>(i + s)));
    }
    sf_writef_float(file, block.data(), kFileRate);
  }
  sf_close(file);
  return true;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char folderTemplate[] = "/tmp/tavrik-releaseXXXXXX";
  const std::string folder = mkdtemp(folderTemplate);
  const std::string path = folder + "/heavy.wav";
  if (!WriteHeavyFile(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  auto library = tavrik::CreateAudioLibrary();
  if (!library->Init(tavrik::kDefaultDevice, tavrik::kOutputFrequency)) {
    std::fprintf(stderr, "cannot open the dummy device\n");
    return 1;
  }
  std::mt19937 random(3);
  std::vector<double> waits;
  for (int i = 0; i < kReleases; ++i) {
    const tavrik::StreamHandle stream = library->StreamCreateFile(path);
    library->ChannelPlay(stream, true);
    // Somewhere in the feeder's first top-up of the ring, or after it.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    const auto before = Clock::now();
    library->StreamFree(stream);
    waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
  }
  library->Free();
  std::remove(path.c_str());
  std::remove(folder.c_str());
  std::printf("release median_ms=%.3f p99_ms=%.3f max_ms=%.3f releases=%d file=192kHz/8ch\n",
              Percentile(waits, 0.5), Percentile(waits, 0.99), *std::max_element(waits.begin(), waits.end()),
              kReleases);
  return 0;
}
