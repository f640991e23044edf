// Even loudness over the real decoder, libebur128 and the real audio library,
// heard through SDL's disk driver: the figures the board measures, the gain a
// press plays at, the true-peak ceiling, a changed file, an unmeasured slot.
#include "audio/loudness.h"
#include "audio/audio_library.h"
#include "audio/loudness_worker.h"
#include "audio/platform/sndfile/loudness_meter.h"
#include "audio/playback_engine.h"
#include "audio/slot_table.h"
#include "settings/data_files.h"
#include "settings/setting_registry.h"
#include "tests/support/disk_output.h"
#include "tests/support/sound_fixtures.h"

#include <ebur128.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace tavrik {
namespace {

using test::DiskOutput;
using test::WriteWave;
constexpr int kRate = 44100;

double DbToGain(double db) {
  return std::pow(10.0, db / 20.0);
}

std::function<double(int, int)> Sine(double frequency, double peakDb, int rate) {
  return [=](int i, int) { return DbToGain(peakDb) * std::sin(2.0 * M_PI * frequency * i / rate); };
}

// libebur128's own figures for the file's own samples, at its own rate; a
// mono file counts as played on both sides, as the board plays it.
MeasuredLoudness ReferenceLoudness(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr);
  const auto channels = static_cast<unsigned>(info.channels);
  ebur128_state* state = ebur128_init(channels, static_cast<unsigned long>(info.samplerate),
                                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (channels == 1) {
    ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
  }
  std::vector<float> buffer(4096 * channels);
  sf_count_t got = 0;
  while ((got = sf_readf_float(file, buffer.data(), 4096)) > 0) {
    ebur128_add_frames_float(state, buffer.data(), static_cast<std::size_t>(got));
  }
  sf_close(file);
  MeasuredLoudness reference;
  ebur128_loudness_global(state, &reference.integratedLufs);
  double peak = 0.0;
  for (unsigned c = 0; c < channels; ++c) {
    double channelPeak = 0.0;
    ebur128_true_peak(state, c, &channelPeak);
    peak = std::max(peak, channelPeak);
  }
  reference.truePeakDb = 20.0 * std::log10(peak);
  ebur128_destroy(&state);
  return reference;
}

std::optional<MeasuredLoudness> Measure(const std::string& path) {
  return MeasureLoudness(path, [] { return true; });
}

struct MeasuredFile {
  const char* name;
  int format;
  int rate;
  int channels;
  int frames;
  std::function<double(int, int)> wave;
};

TEST(LoudnessMeter, MeasuresFilesAsLibebur128DoesThroughTheBoardsDecoder) {
  const std::string folder = test::MakeTempFolder("loudness");
  constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const MeasuredFile files[] = {
      {"sine -20 dBFS", kWavFloat, kRate, 2, kRate * 3, Sine(1000.0, -20.0, kRate)},
      {"sine -6 dBFS at 48 kHz", kWav16, 48000, 2, 48000 * 3, Sine(997.0, -6.0, 48000)},
      {"mono sine -30 dBFS", kWavFloat, kRate, 1, kRate * 3, Sine(440.0, -30.0, kRate)},
      {"stereo, two tones", kWavFloat, kRate, 2, kRate * 3,
       [](int i, int c) {
         return c == 0 ? DbToGain(-12.0) * std::sin(2.0 * M_PI * 1000.0 * i / kRate)
                       : DbToGain(-24.0) * std::sin(2.0 * M_PI * 300.0 * i / kRate);
       }},
      {"silence around a short loud burst", kWavFloat, kRate, 2, kRate * 7,
       [](int i, int) {
         return i >= kRate * 3 && i < kRate * 7 / 2
                    ? DbToGain(-3.0) * std::sin(2.0 * M_PI * 2000.0 * i / kRate)
                    : 0.0;
       }},
      {"clipped", kWav16, kRate, 2, kRate * 3,
       [](int i, int) { return DbToGain(12.0) * std::sin(2.0 * M_PI * 220.0 * i / kRate); }},
  };
  for (const MeasuredFile& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = folder + "/" + file.name + ".wav";
    ASSERT_TRUE(WriteWave(path, file.format, file.rate, file.channels, file.frames, file.wave));
    const MeasuredLoudness reference = ReferenceLoudness(path);
    const auto measured = Measure(path);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(measured->integratedLufs, reference.integratedLufs, 0.5);
    EXPECT_NEAR(measured->truePeakDb, reference.truePeakDb, 0.5);
  }
}

TEST(LoudnessMeter, TellsWhatItCannotMeasure) {
  const std::string folder = test::MakeTempFolder("loudness");
  const std::string silent = folder + "/silent.wav";
  ASSERT_TRUE(
      WriteWave(silent, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, kRate, [](int, int) { return 0.0; }));
  const auto measured = Measure(silent);
  ASSERT_TRUE(measured.has_value());
  EXPECT_FALSE(std::isfinite(measured->integratedLufs));
  EXPECT_EQ(EvenLoudnessGainDb(*measured, -16.0), 0.0) << "silence is left as it is";
  ASSERT_TRUE(test::PutFile(folder + "/text.mp3", "not a sound"));
  EXPECT_FALSE(Measure(folder + "/text.mp3").has_value());
  EXPECT_FALSE(Measure(folder + "/missing.mp3").has_value());
}

// The gain at which `output` plays `reference` from the output's first
// sound: the ratio of their sums of squares over `count` samples, after
// checking that every sample is the reference's times that gain.
::testing::AssertionResult PlaysAtGain(const std::vector<float>& output, const std::vector<float>& reference,
                                       double gain, std::size_t count) {
  const long at = test::FirstSound(output);
  if (at < 0) {
    return ::testing::AssertionFailure() << "no sound in the output";
  }
  if (at % 2 != 0 || static_cast<std::size_t>(at) + count > output.size() || count > reference.size()) {
    return ::testing::AssertionFailure() << "the output is too short or off its frames";
  }
  // The reference's first samples may be 0: find its first sound too.
  const long from = test::FirstSound(reference);
  for (std::size_t i = 0; i + static_cast<std::size_t>(from) < count; ++i) {
    const double want = reference[static_cast<std::size_t>(from) + i] * gain;
    const double got = output[static_cast<std::size_t>(at) + i];
    if (std::fabs(got - want) > 1e-5 + 1e-5 * std::fabs(want)) {
      return ::testing::AssertionFailure()
             << "sample " << i << " is " << got << ", expected " << want << " (gain " << gain << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

class EvenLoudnessTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_device = test::UseDiskDevice("loudness-device"); }

  void SetUp() override {
    m_run = test::MakeTempFolder("run");
    ASSERT_TRUE(test::MakeFolder(m_run + "/data"));
    ASSERT_TRUE(test::MakeFolder(m_run + "/mp3"));
    m_library = CreateAudioLibrary();
    ASSERT_TRUE(m_library->Init(kDefaultDevice, kRate));
    m_engine = std::make_unique<PlaybackEngine>(*m_library);
    m_engine->SetVolume(1.0f);
    m_slots = std::make_unique<SlotTable>(m_run, *m_engine);
  }

  void TearDown() override {
    m_engine->StopPlayback();
    m_slots.reset();
    m_engine.reset();
    m_library.reset();
  }

  // `wave` as slot `slot`'s file, 1.5 s of it.
  std::string Assign(int slot, const std::string& name, const std::function<double(int, int)>& wave) {
    const std::string path = m_run + "/mp3/" + name + ".wav";
    EXPECT_TRUE(WriteWave(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, kRate * 3 / 2, wave));
    EXPECT_TRUE(WriteTextSetting(m_run, Setting::SlotPath, slot, path));
    return path;
  }

  // Measures the slot's file on a real worker and stores the result as the
  // board does; returns the figures.
  MeasuredLoudness MeasureSlot(int slot, const std::string& path) {
    std::promise<LoudnessWorker::Result> promise;
    LoudnessWorker worker(MeasureLoudness, LowerThreadPriority, [&promise](LoudnessWorker::Result result) {
      promise.set_value(std::move(result));
    });
    worker.Enqueue(slot, path);
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const LoudnessWorker::Result result = future.get();
    EXPECT_EQ(result.slot, slot);
    EXPECT_TRUE(result.stamp && result.loudness);
    EXPECT_TRUE(WriteSlotLoudness(m_run, slot, {*result.loudness, *result.stamp, result.path}));
    // The figures as stored, which a press applies.
    const auto stored = ReadSlotLoudness(m_run, slot);
    EXPECT_TRUE(stored.has_value());
    EXPECT_NEAR(stored->loudness.integratedLufs, result.loudness->integratedLufs, 0.005);
    return stored->loudness;
  }

  // Presses the slot after what played before has left the output.
  std::vector<float> PressAndListen(int slot, std::optional<double> trimDb = std::nullopt) {
    m_engine->StopPlayback();
    EXPECT_TRUE(m_output.AwaitSilence());
    m_output.Mark();
    m_slots->PlaySlot(slot, trimDb);
    return m_output.Since(400);
  }

  static inline std::string s_device;
  std::string m_run;
  DiskOutput m_output{s_device};
  std::unique_ptr<AudioLibrary> m_library;
  std::unique_ptr<PlaybackEngine> m_engine;
  std::unique_ptr<SlotTable> m_slots;
};

constexpr std::size_t kCompared = kRate / 5 * 2;  // 0.2 s, beyond what a press decodes itself

TEST_F(EvenLoudnessTest, APressPlaysAtTheSlotsTrimAndEvenLoudnessGain) {
  const std::string path = Assign(1, "quiet", Sine(1000.0, -30.0, kRate));
  const auto reference = test::DecodeReference(path);
  const MeasuredLoudness measured = MeasureSlot(1, path);
  const double evenDb = -16.0 - measured.integratedLufs;
  ASSERT_GT(evenDb, 10.0) << "a quiet file, raised";
  struct Case {
    const char* what;
    bool even;
    double trimDb;
    double gainDb;
  };
  const Case cases[] = {
      {"off, no trim: as before", false, 0.0, 0.0},
      {"off, trim -6 dB", false, -6.0, -6.0},
      {"on: to -16 LUFS", true, 0.0, evenDb},
      {"on, trim +2.5 dB", true, 2.5, evenDb + 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteBooleanSetting(m_run, Setting::EvenLoudness, c.even));
    ASSERT_TRUE(WriteSlotTrimDb(m_run, 1, c.trimDb));
    EXPECT_TRUE(PlaysAtGain(PressAndListen(1), reference, DbToGain(c.gainDb), kCompared));
  }
  // The stored target counts; the volume applies on top.
  ASSERT_TRUE(WriteNumberSetting(m_run, Setting::LoudnessTarget, -20));
  ASSERT_TRUE(WriteSlotTrimDb(m_run, 1, 0.0));
  m_engine->SetVolume(0.5f);
  EXPECT_TRUE(
      PlaysAtGain(PressAndListen(1), reference, 0.5 * DbToGain(-20.0 - measured.integratedLufs), kCompared));
}

TEST_F(EvenLoudnessTest, TheTruePeakCeilingLowersTheGainOfAFileNearFullScale) {
  // Sparse clicks near full scale: quiet as a whole, loud at its peaks.
  const std::string path = Assign(2, "clicks", [](int i, int) {
    const int at = i % 2205;
    return at < 8 ? 0.97 * std::sin(M_PI * at / 8.0) : 0.0;
  });
  const auto reference = test::DecodeReference(path);
  const MeasuredLoudness measured = MeasureSlot(2, path);
  ASSERT_GT(-16.0 - measured.integratedLufs, kTruePeakCeilingDb - measured.truePeakDb)
      << "the target alone would push it past the ceiling";
  ASSERT_TRUE(WriteBooleanSetting(m_run, Setting::EvenLoudness, true));
  const auto out = PressAndListen(2);
  const double gainDb = kTruePeakCeilingDb - measured.truePeakDb;
  EXPECT_TRUE(PlaysAtGain(out, reference, DbToGain(gainDb), kCompared));
  EXPECT_LE(test::Peak(out, 0, out.size()), DbToGain(kTruePeakCeilingDb) * 1.0001);
}

TEST_F(EvenLoudnessTest, AnUnmeasuredSlotPlaysAtOnceAtUnityAndIsMeasuredForNextTime) {
  const std::string path = Assign(3, "soft", Sine(500.0, -26.0, kRate));
  const auto reference = test::DecodeReference(path);
  ASSERT_TRUE(WriteBooleanSetting(m_run, Setting::EvenLoudness, true));
  std::vector<std::pair<int, std::string>> asked;
  m_slots->SetUnmeasuredListener(
      [&asked](int slot, const std::string& file) { asked.emplace_back(slot, file); });
  m_output.Mark();
  m_slots->PlaySlot(3);
  EXPECT_TRUE(m_engine->Playing()) << "plays without waiting for a measurement";
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0], std::make_pair(3, path));
  EXPECT_TRUE(PlaysAtGain(m_output.Since(400), reference, 1.0, kCompared));

  const MeasuredLoudness measured = MeasureSlot(3, path);
  asked.clear();
  EXPECT_TRUE(
      PlaysAtGain(PressAndListen(3), reference, DbToGain(-16.0 - measured.integratedLufs), kCompared));
  EXPECT_TRUE(asked.empty()) << "measured: not asked again";
}

TEST_F(EvenLoudnessTest, AChangedFileIsMeasuredAgain) {
  const std::string path = Assign(4, "changing", Sine(800.0, -24.0, kRate));
  const MeasuredLoudness before = MeasureSlot(4, path);
  ASSERT_TRUE(WriteBooleanSetting(m_run, Setting::EvenLoudness, true));
  EXPECT_FALSE(SlotWantsMeasuring(m_run, 4, path));

  // The same size and content, touched: its time alone tells.
  const auto written = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
  EXPECT_TRUE(SlotWantsMeasuring(m_run, 4, path));
  EXPECT_TRUE(GainOfSlot(m_run, 4, path).unmeasured);

  // Another sound in its place, of the same length: measured anew.
  ASSERT_TRUE(
      WriteWave(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, kRate * 3 / 2, Sine(800.0, -10.0, kRate)));
  const SlotGain stale = GainOfSlot(m_run, 4, path);
  EXPECT_TRUE(stale.unmeasured);
  EXPECT_EQ(stale.gain, 1.0f) << "the old figures are not applied to the new sound";
  const MeasuredLoudness after = MeasureSlot(4, path);
  EXPECT_NEAR(after.integratedLufs - before.integratedLufs, 14.0, 0.5);
  EXPECT_FALSE(SlotWantsMeasuring(m_run, 4, path));

  // The slot given another file: the record of the old one does not count.
  const std::string other = Assign(4, "other", Sine(800.0, -24.0, kRate));
  EXPECT_TRUE(SlotWantsMeasuring(m_run, 4, other));
}

// The measuring thread: a press holds it between pieces, a request already
// waiting is not repeated, and its end stops a measurement under way.
TEST(LoudnessWorker, APressHoldsTheMeasurementAndARepeatedRequestIsNotRepeated) {
  const std::string folder = test::MakeTempFolder("loudness");
  const std::string path = folder + "/long.wav";
  ASSERT_TRUE(
      WriteWave(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, kRate * 60, Sine(300.0, -12.0, kRate)));
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::vector<Clock::time_point> pieces;  // when each piece began
  std::vector<LoudnessWorker::Result> results;
  std::atomic<bool> started{false};
  auto worker = std::make_unique<LoudnessWorker>(
      [&](const std::string& file, const std::function<bool()>& proceed) {
        return MeasureLoudness(file, [&] {
          const bool go = proceed();
          started.store(true);
          const std::lock_guard guard(lock);
          pieces.push_back(Clock::now());
          return go;
        });
      },
      nullptr,
      [&](LoudnessWorker::Result result) {
        const std::lock_guard guard(lock);
        results.push_back(std::move(result));
      });
  worker->Enqueue(1, path);
  worker->Enqueue(1, path);  // the same, waiting or under way: not again
  while (!started.load()) {
    std::this_thread::yield();
  }
  const Clock::time_point held = Clock::now();
  worker->HoldForPress();
  std::this_thread::sleep_for(LoudnessWorker::kPressHold + std::chrono::milliseconds(30));
  {
    const std::lock_guard guard(lock);
    // A piece whose wait began before the hold may still start; no other
    // does until the hold is over.
    const auto during = std::count_if(pieces.begin(), pieces.end(), [&](Clock::time_point at) {
      return at > held && at < held + LoudnessWorker::kPressHold;
    });
    EXPECT_LE(during, 1);
    EXPECT_GT(std::count_if(pieces.begin(), pieces.end(),
                            [&](Clock::time_point at) { return at >= held + LoudnessWorker::kPressHold; }),
              0)
        << "it goes on after the hold";
  }
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!worker->Idle() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    const std::lock_guard guard(lock);
    ASSERT_EQ(results.size(), 1U);
    ASSERT_TRUE(results[0].loudness.has_value());
    EXPECT_NEAR(results[0].loudness->integratedLufs, ReferenceLoudness(path).integratedLufs, 0.5);
  }

  // Ended in the middle of a measurement: it stops there, with no result.
  worker->Enqueue(2, path);
  const std::size_t before = pieces.size();
  while ([&] {
    const std::lock_guard guard(lock);
    return pieces.size() < before + 5;
  }()) {
    std::this_thread::yield();
  }
  worker.reset();
  EXPECT_EQ(results.size(), 1U);
}

TEST(LoudnessRecord, ReadsBackWhatItWrote) {
  const LoudnessRecord record{{-23.25, -0.5}, {123456, 1765600000123456789}, "/a folder/with spaces.mp3"};
  const auto read = ParseLoudnessRecord(FormatLoudnessRecord(record));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->loudness.integratedLufs, -23.25);
  EXPECT_EQ(read->loudness.truePeakDb, -0.5);
  EXPECT_EQ(read->stamp, record.stamp);
  EXPECT_EQ(read->path, record.path);
  // A true peak is kept rounded up, so that the gain from it keeps the ceiling.
  const LoudnessRecord spiky{{-31.054, 1.77329}, {1, 2}, "/s.wav"};
  const auto spikyRead = ParseLoudnessRecord(FormatLoudnessRecord(spiky));
  ASSERT_TRUE(spikyRead.has_value());
  EXPECT_EQ(spikyRead->loudness.integratedLufs, -31.05);
  EXPECT_EQ(spikyRead->loudness.truePeakDb, 1.78);
  const LoudnessRecord silent{{-HUGE_VAL, -HUGE_VAL}, {1, 2}, "/s.mp3"};
  ASSERT_TRUE(ParseLoudnessRecord(FormatLoudnessRecord(silent)).has_value());
  for (const char* broken :
       {"", "-23 -1 12 34", "x -1 12 34 /a", "-23 -1 -12 34 /a", "-23 -1 12 3.4 /a", "nan -1 1 2 /a"}) {
    EXPECT_FALSE(ParseLoudnessRecord(broken).has_value()) << broken;
  }
}

}  // namespace
}  // namespace tavrik
