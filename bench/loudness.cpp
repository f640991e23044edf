// Even loudness: how long the board takes to measure a minute of sound (WAV
// and MP3, through its decoder and libebur128), and what a measurement
// running in the background costs a press. The press is timed as
// ./bench/latency times it: a post-mix hook stamps the first period that
// carries the new sound, on SDL's dummy driver; here the press goes the whole
// slot road (the path, the trim, the switch, the target and the record read
// afresh), with even loudness on and the slot measured.
#include "audio/loudness.h"
#include "audio/audio_library.h"
#include "audio/loudness_worker.h"
#include "audio/platform/sndfile/loudness_meter.h"
#include "audio/playback_engine.h"
#include "audio/slot_table.h"
#include "settings/setting_registry.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kPeriodFrames = 256;
constexpr int kRounds = 12;
constexpr int kPressesPerRound = 25;

double NowMs() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// What the hook saw of the press in flight. Written by the audio thread.
struct Probe {
  std::atomic<bool> armed{false};
  std::atomic<double> soundAt{0.0};

  void OnMix(const float* samples, int frames) {
    if (!armed.load()) {
      return;
    }
    for (int i = 0; i < frames * 2; ++i) {
      if (samples[i] != 0.0f) {
        soundAt.store(NowMs());
        armed.store(false);
        return;
      }
    }
  }
};

Probe g_probe;

bool WriteTone(const std::string& path, int format, int seconds) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  std::vector<float> block(static_cast<std::size_t>(kRate) * 2);
  for (int s = 0; s < seconds; ++s) {
    for (int i = 0; i < kRate; ++i) {
      // A tone that swells and fades, so the gate has something to do.
      const double t = s + static_cast<double>(i) / kRate;
      const double envelope = 0.3 + 0.25 * std::sin(2.0 * M_PI * t / 7.0);
      const float v = static_cast<float>(envelope * std::sin(2.0 * M_PI * 440.0 * i / kRate + 0.7));
      block[static_cast<std::size_t>(i) * 2] = v;
      block[static_cast<std::size_t>(i) * 2 + 1] = v;
    }
    sf_writef_float(file, block.data(), kRate);
  }
  sf_close(file);
  return true;
}

// One press: settle in silence, wait a random part of a period so presses
// land at every phase of the device clock, then press and wait for the sound.
double Press(const std::function<void()>& stop, const std::function<void()>& press, std::mt19937& random) {
  stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  std::uniform_int_distribution<int> phase(0, 5300);
  std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
  g_probe.soundAt.store(0.0);
  g_probe.armed.store(true);
  const double requested = NowMs();
  press();
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (g_probe.soundAt.load() == 0.0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  g_probe.armed.store(false);
  const double sound = g_probe.soundAt.load();
  return sound > 0.0 ? sound - requested : 2000.0;
}

double Median(std::vector<double> values) {
  if (values.empty()) {
    return 0.0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t index = std::min(
      values.size() - 1, static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1);
  return values[index];
}

// Milliseconds the board takes to measure `path`, the median of three.
double MeasureMs(const std::string& path) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    const double start = NowMs();
    if (!tavrik::MeasureLoudness(path, [] { return true; })) {
      std::fprintf(stderr, "cannot measure %s\n", path.c_str());
      std::exit(1);
    }
    times.push_back(NowMs() - start);
  }
  return Median(times);
}

}  // namespace

int main() {
  using namespace tavrik;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char folderTemplate[] = "/tmp/tavrik-loudnessXXXXXX";
  const std::string folder = mkdtemp(folderTemplate);
  const std::string data = folder + "/data";
  mkdir(data.c_str(), 0755);
  const std::string wav = folder + "/minute.wav";
  const std::string mp3 = folder + "/minute.mp3";
  const std::string pressed = folder + "/pressed.wav";
  const std::string busyA = folder + "/busy-a.mp3";
  const std::string busyB = folder + "/busy-b.mp3";
  if (!WriteTone(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 60) ||
      !WriteTone(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 60) ||
      !WriteTone(pressed, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1)) {
    std::fprintf(stderr, "cannot write the test files in %s\n", folder.c_str());
    return 1;
  }
  std::filesystem::copy_file(mp3, busyA);
  std::filesystem::copy_file(mp3, busyB);

  const double wavMs = MeasureMs(wav);
  const double mp3Ms = MeasureMs(mp3);

  // The pressed slot, measured, with even loudness on.
  WriteTextSetting(folder, Setting::SlotPath, 1, pressed);
  WriteBooleanSetting(folder, Setting::EvenLoudness, true);
  WriteSlotTrimDb(folder, 1, 1.5);
  WriteSlotLoudness(folder, 1, {*MeasureLoudness(pressed, [] { return true; }), *StampOf(pressed), pressed});

  AudioLibraryOptions options;
  options.periodFrames = kPeriodFrames;
  options.postMixHook = [](const float* samples, int frames) { g_probe.OnMix(samples, frames); };
  auto library = CreateAudioLibrary(options);
  if (!library->Init(kDefaultDevice, kRate)) {
    std::fprintf(stderr, "cannot open the dummy device\n");
    return 1;
  }
  PlaybackEngine engine(*library);
  engine.SetVolume(1.0f);
  SlotTable slots(folder, engine);

  // The background measurement: the board's worker, kept busy with a minute
  // of MP3 after another for as long as the busy presses last.
  std::atomic<bool> keepBusy{false};
  std::atomic<int> measured{0};
  std::unique_ptr<LoudnessWorker> worker;
  worker = std::make_unique<LoudnessWorker>(
      MeasureLoudness, LowerThreadPriority, [&](LoudnessWorker::Result result) {
        measured.fetch_add(1);
        if (keepBusy.load()) {
          worker->Enqueue(result.slot == 2 ? 3 : 2, result.slot == 2 ? busyB : busyA);
        }
      });

  // As the board does: a press holds the measurement.
  slots.SetPressListener([&] { worker->HoldForPress(); });
  std::vector<double> busy, idle;
  std::mt19937 random(2024);
  const auto stop = [&] { engine.StopPlayback(); };
  const auto press = [&] { slots.PlaySlot(1); };
  for (int round = 0; round < kRounds; ++round) {
    keepBusy.store(true);
    worker->Enqueue(2, busyA);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // decoding under way
    for (int i = 0; i < kPressesPerRound; ++i) {
      busy.push_back(Press(stop, press, random));
    }
    keepBusy.store(false);
    while (!worker->Idle()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < kPressesPerRound; ++i) {
      idle.push_back(Press(stop, press, random));
    }
  }
  engine.StopPlayback();
  worker.reset();
  library->Free();

  std::printf("Measuring a minute of sound (median of 3, through the board's decoder and libebur128)\n");
  std::printf("%-6s %12s\n", "file", "ms_per_min");
  std::printf("%-6s %12.1f\n", "WAV", wavMs);
  std::printf("%-6s %12.1f\n", "MP3", mp3Ms);
  std::printf("Press to first sample, SDL dummy driver, %d-frame period, even loudness on, %d presses each\n",
              kPeriodFrames, kRounds * kPressesPerRound);
  std::printf("%-28s %10s %10s\n", "background", "median_ms", "p99_ms");
  std::printf("%-28s %10.2f %10.2f\n", "measuring MP3 (busy)", Median(busy), Percentile(busy, 0.99));
  std::printf("%-28s %10.2f %10.2f\n", "nothing (idle)", Median(idle), Percentile(idle, 0.99));
  std::printf("(%d minutes of MP3 measured in the background meanwhile)\n", measured.load());
  std::filesystem::remove_all(folder);
  // The figure of the last line is the MP3's, the usual format of a slot.
  std::printf("loudness measure_ms_per_min=%.1f press_median_ms_busy=%.2f press_median_ms_idle=%.2f\n", mp3Ms,
              Median(busy), Median(idle));
  return 0;
}
