// The engine and slot table over the real audio library, with SDL's disk
// driver: every sample the device receives lands in a file that the tests
// read back.
#include "audio/audio_library.h"
#include "audio/playback_engine.h"
#include "audio/slot_table.h"
#include "settings/data_files.h"
#include "settings/ini_file.h"
#include "tests/support/disk_output.h"
#include "tests/support/recording_log_sink.h"
#include "tests/support/sound_fixtures.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace tavrik {
namespace {

using test::DecodeReference;
using test::DiskOutput;
using test::FirstSound;

constexpr int kRate = 44100;

// True when `expected[0..count)` appears in `output` starting at `at`, each
// sample scaled by `gain`.
::testing::AssertionResult PlaysFrom(const std::vector<float>& output, long at,
                                     const std::vector<float>& expected, std::size_t from, std::size_t count,
                                     float gain = 1.0f) {
  if (at < 0) {
    return ::testing::AssertionFailure() << "no sound in the output";
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t o = static_cast<std::size_t>(at) + i;
    if (o >= output.size() || from + i >= expected.size()) {
      return ::testing::AssertionFailure() << "output ends at sample " << i;
    }
    const float want = expected[from + i] * gain;
    if (std::fabs(output[o] - want) > 1e-6f) {
      return ::testing::AssertionFailure() << "sample " << i << " is " << output[o] << ", expected " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

class AudioEngineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_device = test::UseDiskDevice("engine"); }

  void SetUp() override {
    m_run = test::MakeTempFolder("run");
    ASSERT_EQ(mkdir((m_run + "/data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((m_run + "/mp3").c_str(), 0755), 0);
    std::remove(s_device.c_str());  // what the last test's device wrote
    m_library = CreateAudioLibrary();
    ASSERT_TRUE(m_library->Init(kDefaultDevice, kRate));
    // The device opens on the library's own thread; the tests start once it
    // runs (SDL's disk driver says so on the terminal as it opens).
    for (int wait = 0; wait < 500 && m_output.Size() == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(m_output.Size(), 0u) << "the device did not open";
    m_engine = std::make_unique<PlaybackEngine>(*m_library);
    m_engine->SetVolume(1.0f);
    m_slots = std::make_unique<SlotTable>(m_run, *m_engine);
  }

  void TearDown() override {
    m_slots.reset();
    m_engine.reset();
    m_library.reset();
  }

  // A tone file in mp3/ bound to `slot`; returns its decoded samples.
  std::vector<float> Assign(int slot, const std::string& name, int format, int frames, int seed) {
    const std::string path = m_run + "/mp3/" + name;
    EXPECT_TRUE(test::WriteToneFile(path, format, frames, seed));
    WriteSetting(m_run + std::string(kPathsFile), "配置", SlotKey(slot), path);
    return DecodeReference(path);
  }

  static inline std::string s_device;
  std::string m_run;
  DiskOutput m_output{s_device};
  std::unique_ptr<AudioLibrary> m_library;
  std::unique_ptr<PlaybackEngine> m_engine;
  std::unique_ptr<SlotTable> m_slots;
};

constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

TEST_F(AudioEngineTest, PressedSlotPlaysItsOwnFile) {
  const auto first = Assign(1, "one.mp3", kWavFloat, kRate / 2, 1);
  const auto second = Assign(2, "two.mp3", kWavFloat, kRate * 2, 2);
  m_output.Mark();
  m_slots->PlaySlot(2);
  const auto out = m_output.Since(1500);
  const long at = FirstSound(out);
  // 1.2 s without a gap or a repeat: far beyond what is decoded up front.
  EXPECT_TRUE(PlaysFrom(out, at, second, 0, kRate * 12 / 10 * 2));
  EXPECT_FALSE(PlaysFrom(out, at, first, 0, 64));
}

TEST_F(AudioEngineTest, PressingThePlayingSlotAgainRestartsIt) {
  const auto tone = Assign(1, "one.mp3", kWavFloat, kRate, 1);
  m_slots->PlaySlot(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const StreamHandle before = m_engine->currentStream();
  m_output.Mark();
  m_slots->PlaySlot(1);
  const auto out = m_output.Since(300);
  EXPECT_NE(m_engine->currentStream(), before);
  // The file comes round again from its start after the second press; its
  // first 10 ms have the first play's fade-out beneath them.
  const std::size_t pastFade = 1024;
  bool restarted = false;
  for (long at = FirstSound(out); at >= 0 && !restarted;
       at = FirstSound(out, static_cast<std::size_t>(at) + 2)) {
    restarted = at % 2 == 0 && PlaysFrom(out, at + static_cast<long>(pastFade), tone, pastFade, 2000);
  }
  EXPECT_TRUE(restarted);
}

TEST_F(AudioEngineTest, StopSilencesWithinAPeriod) {
  Assign(1, "long.mp3", kWavFloat, kRate * 5, 3);
  m_slots->PlaySlot(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  m_engine->StopPlayback();
  // One period may already be on its way to the device.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  m_output.Mark();
  const auto out = m_output.Since(200);
  EXPECT_EQ(FirstSound(out), -1);
}

// What the board's status says plays: a stream is active from its play until
// it is stopped, released or played to its end.
TEST_F(AudioEngineTest, AStreamIsActiveUntilStoppedReleasedOrEnded) {
  Assign(1, "short.mp3", kWavFloat, kRate / 5, 4);
  Assign(2, "long.mp3", kWavFloat, kRate * 5, 5);
  EXPECT_FALSE(m_engine->Playing()) << "nothing played yet";
  m_slots->PlaySlot(1);
  EXPECT_TRUE(m_engine->Playing());
  // 0.2 s of sound: played to its end once the device has written it.
  m_output.Mark();
  m_output.Since(600);
  EXPECT_FALSE(m_engine->Playing()) << "ended by itself";

  m_slots->PlaySlot(2);
  const StreamHandle stopped = m_engine->currentStream();
  EXPECT_TRUE(m_engine->Playing());
  m_engine->StopCurrentStream();  // the window's close: stopped, not released
  EXPECT_FALSE(m_library->ChannelIsActive(stopped));
  m_slots->PlaySlot(2);
  m_engine->StopPlayback();  // stopped and released
  EXPECT_FALSE(m_engine->Playing());
  EXPECT_FALSE(m_library->ChannelIsActive(0));
}

TEST_F(AudioEngineTest, VolumeScalesTheAmplitude) {
  const auto tone = Assign(1, "tone.mp3", kWavFloat, kRate * 2, 4);
  struct Case {
    int slider;
    float gain;
  };
  for (const Case c : {Case{1, 0.01f}, Case{50, 0.5f}, Case{100, 1.0f}}) {
    SCOPED_TRACE(c.slider);
    m_engine->SetVolumeFromSlider(c.slider);
    EXPECT_FLOAT_EQ(m_engine->volume(), c.gain);
    m_engine->StopPlayback();
    ASSERT_TRUE(m_output.AwaitSilence());
    m_output.Mark();
    m_slots->PlaySlot(1);
    const auto out = m_output.Since(250);
    const long at = FirstSound(out);
    // From the very first sample: the volume is in place before the play.
    EXPECT_TRUE(PlaysFrom(out, at, tone, 0, 6000, c.gain));
  }
}

TEST_F(AudioEngineTest, SliderMovedWhilePlayingChangesTheSoundAtOnce) {
  const auto tone = Assign(1, "tone.mp3", kWavFloat, kRate * 3, 5);
  m_engine->SetVolumeFromSlider(100);
  m_slots->PlaySlot(1);
  m_output.Mark();
  ASSERT_GE(FirstSound(m_output.Since(100)), 0);
  m_engine->SetVolumeFromSlider(10);
  // The sound keeps playing at the new gain. A device thread that runs late
  // may still write a period mixed before the move, so the read-back is
  // watched until it settles; a gain kept for the next sound only never does,
  // and neither does a sound the move stopped.
  float peak = 0.0f;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  do {
    m_output.Mark();
    peak = 0.0f;
    for (float s : m_output.Since(50)) {
      peak = std::max(peak, std::fabs(s));
    }
  } while ((peak == 0.0f || peak > 0.5f * 0.1f + 1e-6f) && std::chrono::steady_clock::now() < deadline);
  EXPECT_GT(peak, 0.0f);
  EXPECT_LE(peak, 0.5f * 0.1f + 1e-6f);
}

TEST_F(AudioEngineTest, UnplayablePathsStopTheSoundAndPlayNothing) {
  Assign(1, "long.mp3", kWavFloat, kRate * 5, 6);
  std::ofstream(m_run + "/mp3/text.mp3") << "not a sound";
  const std::string paths = m_run + std::string(kPathsFile);
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"unassigned", ""},
      {"folder", m_run + "/mp3/"},
      {"missing file", m_run + "/mp3/gone.mp3"},
      {"not a sound", m_run + "/mp3/text.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSetting(paths, "配置", "2", c.path);
    m_slots->PlaySlot(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    m_slots->PlaySlot(2);
    EXPECT_EQ(m_engine->currentStream(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m_output.Mark();
    EXPECT_EQ(FirstSound(m_output.Since(100)), -1);
  }
}

// Standard error of this process, captured while the object lives.
class CapturedStandardError {
public:
  CapturedStandardError() {
    std::fflush(stderr);
    m_saved = ::dup(2);
    m_file = std::tmpfile();
    ::dup2(::fileno(m_file), 2);
  }
  ~CapturedStandardError() { Restore(); }
  std::string Text() {
    Restore();
    std::rewind(m_file);
    std::string text;
    for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }

private:
  void Restore() {
    if (m_saved >= 0) {
      std::fflush(stderr);
      ::dup2(m_saved, 2);
      ::close(m_saved);
      m_saved = -1;
    }
  }
  int m_saved = -1;
  std::FILE* m_file = nullptr;
};

// Every file in mp3/ is called ".mp3"; one that holds no sound must not fill
// the terminal with a decoder's complaints, and must say why in the log.
TEST_F(AudioEngineTest, AFileThatCannotPlaySaysWhyInTheLogAndNothingOnTheTerminal) {
  std::ofstream(m_run + "/mp3/text.mp3") << "not a sound, just a note someone saved as .mp3\n";
  std::ofstream(m_run + "/mp3/empty.mp3") << "";
  struct Case {
    const char* what;
    std::string path;
    const char* logged;  // nullptr: nothing worth a warning
  };
  const Case cases[] = {
      {"text named .mp3", m_run + "/mp3/text.mp3", "cannot be decoded"},
      {"empty file", m_run + "/mp3/empty.mp3", "cannot be decoded"},
      {"missing file", m_run + "/mp3/gone.mp3", "cannot open"},
      {"slot without a file", m_run + "/mp3/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::RecordingLogSink log;
    CapturedStandardError terminal;
    EXPECT_EQ(m_library->StreamCreateFile(c.path), 0u);
    EXPECT_EQ(terminal.Text(), "");
    EXPECT_EQ(log.Count("tavrik.audio", c.logged != nullptr ? c.logged : ""), c.logged != nullptr ? 1 : 0)
        << (log.lines().empty() ? "" : log.lines().front());
  }
}

// libsndfile knows an MP3 by its first bytes; one with something in front of
// its first frame still plays.
TEST_F(AudioEngineTest, AnMp3WithBytesBeforeItsFirstFramePlays) {
  const std::string clean = m_run + "/mp3/clean.mp3";
  ASSERT_TRUE(test::WriteToneFile(clean, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 11));
  std::ifstream in(clean, std::ios::binary);
  const std::string frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = m_run + "/mp3/prefixed.mp3";
  std::ofstream(path, std::ios::binary) << std::string(300, 'j') << frames;
  WriteSetting(m_run + std::string(kPathsFile), "配置", "1", path);
  m_output.Mark();
  m_slots->PlaySlot(1);
  EXPECT_NE(m_engine->currentStream(), 0u);
  EXPECT_GE(FirstSound(m_output.Since(250)), 0);
}

TEST_F(AudioEngineTest, FormatIsRecognisedFromContent) {
  struct Case {
    const char* name;
    int format;
    int rate;
    int channels;
  };
  // Files at 44.1 kHz stereo must come out sample for sample; the others are
  // converted, so only their loudness is compared.
  const Case cases[] = {
      {"pcm.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2},
      {"vorbis.mp3", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRate, 2},
      {"flac.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRate, 2},
      {"mpeg.wav", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 2},
      {"mono.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1},
      {"opus.mp3", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2},
      {"low.mp3", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1},
  };
  int seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_run + "/mp3/" + c.name;
    ASSERT_TRUE(test::WriteToneFile(path, c.format, c.rate / 2, seed++, c.rate, c.channels));
    WriteSetting(m_run + std::string(kPathsFile), "配置", "1", path);
    const auto reference = DecodeReference(path);
    ASSERT_FALSE(reference.empty());
    m_engine->StopPlayback();
    ASSERT_TRUE(m_output.AwaitSilence());
    m_output.Mark();
    m_slots->PlaySlot(1);
    const auto out = m_output.Since(250);
    const long at = FirstSound(out);
    if (c.rate == kRate) {
      EXPECT_TRUE(PlaysFrom(out, at, reference, static_cast<std::size_t>(FirstSound(reference)), 3000));
    } else {
      ASSERT_GE(at, 0);
      EXPECT_NEAR(test::Peak(out, static_cast<std::size_t>(at) + 4000, 4000),
                  test::Peak(reference, 4000, 4000), 0.05);
    }
  }
}

TEST_F(AudioEngineTest, StaleHandlesAreRefusedHarmlessly) {
  const auto tone = Assign(1, "tone.mp3", kWavFloat, kRate, 8);
  m_slots->PlaySlot(1);
  m_engine->StopPlayback();
  const StreamHandle stale = m_engine->currentStream();
  ASSERT_NE(stale, 0u);
  for (StreamHandle handle : {stale, StreamHandle{0}}) {
    EXPECT_FALSE(m_library->ChannelPlay(handle, true));
    EXPECT_FALSE(m_library->ChannelStop(handle));
    EXPECT_FALSE(m_library->StreamFree(handle));
    EXPECT_FALSE(m_library->ChannelSetAttribute(handle, ChannelAttribute::Volume, 0.5f));
  }
  m_engine->StopPlayback();  // a second stop on the stale handle
  m_output.Mark();
  m_slots->PlaySlot(1);
  const auto out = m_output.Since(150);
  EXPECT_TRUE(PlaysFrom(out, FirstSound(out), tone, 0, 2000));
}

TEST_F(AudioEngineTest, HandlesAreNeverReusedAcrossDeviceChanges) {
  Assign(1, "tone.mp3", kWavFloat, kRate, 9);
  m_slots->PlaySlot(1);
  const StreamHandle old = m_engine->currentStream();
  ASSERT_TRUE(m_library->Free());
  EXPECT_FALSE(m_library->ChannelStop(old));
  ASSERT_TRUE(m_library->Init(kDefaultDevice, kRate));
  m_slots->PlaySlot(1);
  EXPECT_NE(m_engine->currentStream(), 0u);
  EXPECT_NE(m_engine->currentStream(), old);
  EXPECT_FALSE(m_library->Init(kDefaultDevice, kRate));  // already open
}

TEST_F(AudioEngineTest, NoSoundDeviceRunsStreamsThatNobodyHears) {
  const std::string path = m_run + "/mp3/tone.mp3";
  ASSERT_TRUE(test::WriteToneFile(path, kWavFloat, kRate, 10));
  std::atomic<int> soundingPeriods{0};
  AudioLibraryOptions options;
  options.postMixHook = [&](const float* samples, int frames) {
    if (FirstSound(std::vector<float>(samples, samples + frames * 2)) >= 0) {
      soundingPeriods.fetch_add(1);
    }
  };
  auto silent = CreateAudioLibrary(options);
  ASSERT_TRUE(silent->Init(kNoSoundDevice, kRate));
  PlaybackEngine engine(*silent);
  engine.SetVolume(1.0f);
  m_output.Mark();
  engine.PlayFile(path);
  EXPECT_NE(engine.currentStream(), 0u);
  const auto out = m_output.Since(150);
  EXPECT_GT(soundingPeriods.load(), 5);  // the stream is mixed at the device's pace...
  EXPECT_EQ(FirstSound(out), -1);        // ...and reaches no device
}

// The output is changed ten times without a pause, between device 0 and
// the device, each open waiting its turn on the library's own thread; a
// press at once, before the last output can have opened, plays from its
// first sample as soon as it does; and the last choice is the one that
// plays: a second press reaches the device.
TEST_F(AudioEngineTest, OutputsChangedInQuickSuccessionEndOnTheLastAndLoseNoPress) {
  const std::string path = m_run + "/mp3/tone.mp3";
  ASSERT_TRUE(test::WriteToneFile(path, kWavFloat, kRate, 11));
  const auto tone = DecodeReference(path);
  m_library.reset();
  std::mutex lock;
  std::vector<float> mixed;  // every period that sounded, in order
  AudioLibraryOptions options;
  options.postMixHook = [&](const float* samples, int frames) {
    const std::vector<float> period(samples, samples + frames * 2);
    if (FirstSound(period) >= 0) {
      const std::lock_guard guard(lock);
      mixed.insert(mixed.end(), period.begin(), period.end());
    }
  };
  auto library = CreateAudioLibrary(options);
  ASSERT_TRUE(library->Init(kDefaultDevice, kRate));
  for (int change = 1; change <= 10; ++change) {
    ASSERT_TRUE(library->Free());
    ASSERT_TRUE(library->Init(change % 2 == 1 ? kNoSoundDevice : kDefaultDevice, kRate));
  }
  PlaybackEngine engine(*library);
  engine.SetVolume(1.0f);
  engine.PlayFile(path);
  const auto heard = [&] {
    const std::lock_guard guard(lock);
    return mixed.size() >= 4096;
  };
  for (int wait = 0; wait < 200 && !heard(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    const std::lock_guard guard(lock);
    EXPECT_TRUE(PlaysFrom(mixed, FirstSound(mixed), tone, 0, 4096));
  }
  engine.StopPlayback();
  ASSERT_TRUE(m_output.AwaitSilence());
  m_output.Mark();
  engine.PlayFile(path);
  const auto out = m_output.Since(200);
  EXPECT_TRUE(PlaysFrom(out, FirstSound(out), tone, 0, 2000)) << "the last choice, the device, does not play";
}

TEST_F(AudioEngineTest, DevicesAreListedFromOne) {
  AudioDeviceInfo info;
  EXPECT_FALSE(m_library->GetDeviceInfo(0, &info));
  ASSERT_TRUE(m_library->GetDeviceInfo(1, &info));  // the disk driver's one device
  EXPECT_FALSE(info.name.empty());
  EXPECT_FALSE(m_library->GetDeviceInfo(2, &info));
}

}  // namespace
}  // namespace tavrik
