// The engine over the real stream mixer, with the test as the audio device:
// each period is mixed when the test says, so the first and last samples of
// a sound read back exactly, whatever moment the device's thread comes at.
#include "audio/mixer/stream_mixer.h"
#include "audio/playback_engine.h"
#include "tests/support/sound_fixtures.h"

#include <sndfile.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace tavrik {
namespace {

constexpr int kRate = 44100;
constexpr int kPeriodFrames = 256;
constexpr std::size_t kPeriodSamples = kPeriodFrames * 2;

// The playback calls of the board's audio library, on a stream mixer whose
// device is the test: Period() mixes one device period into `output`.
class PeriodByPeriodLibrary final : public AudioLibrary {
public:
  PeriodByPeriodLibrary() : m_mixer(kPeriodFrames, kRate, {}, &underruns) {}

  bool Init(int, int) override { return true; }
  bool Free() override {
    m_mixer.ReleaseAll();
    return true;
  }
  bool GetDeviceInfo(int, AudioDeviceInfo*) override { return false; }
  StreamHandle StreamCreateFile(const std::string& path) override { return Then(m_mixer.Create(path)); }
  bool ChannelPlay(StreamHandle stream, bool restart) override { return Then(m_mixer.Play(stream, restart)); }
  bool ChannelStop(StreamHandle stream) override { return Then(m_mixer.Stop(stream)); }
  bool StreamFree(StreamHandle stream) override { return Then(m_mixer.Release(stream)); }
  bool ChannelSetAttribute(StreamHandle stream, ChannelAttribute, float value) override {
    return Then(m_mixer.SetVolume(stream, value));
  }

  void Period() {
    const std::size_t at = output.size();
    output.resize(at + kPeriodSamples);
    m_mixer.Mix(output.data() + at, kPeriodFrames);
  }
  // Periods at the device's pace, so the feeder decodes ahead as it does
  // for a real device.
  void Periods(int count) {
    for (int i = 0; i < count; ++i) {
      Period();
      std::this_thread::sleep_for(std::chrono::microseconds(kPeriodFrames * 1000000 / kRate));
    }
  }

  // When set, the device takes a period after every call: every moment at
  // which its thread could come between two calls of the engine.
  bool periodAfterEveryCall = false;
  std::vector<float> output;
  std::atomic<std::uint64_t> underruns{0};

private:
  template <typename T>
  T Then(T result) {
    if (periodAfterEveryCall) {
      Period();
    }
    return result;
  }

  StreamMixer m_mixer;
};

// A stereo sine at full scale but for a little headroom, starting at a
// quarter of its cycle so its first sample is loud.
bool WriteSine(const std::string& path, double frequency, float amplitude, int frames) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
    const double phase = 2.0 * M_PI * frequency * static_cast<double>(i) / kRate + M_PI / 2;
    samples[i * 2] = samples[i * 2 + 1] = amplitude * static_cast<float>(std::sin(phase));
  }
  const sf_count_t written = sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return written == frames;
}

// The largest step from one frame to the next in either channel, over the
// interleaved stereo samples [from, to).
float LargestStep(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  float largest = 0.0f;
  for (std::size_t i = from + 2; i < to; ++i) {
    largest = std::max(largest, std::fabs(samples[i] - samples[i - 2]));
  }
  return largest;
}

class StreamMixerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_folder = test::MakeTempFolder("mixer");
    m_sinePath = m_folder + "/sine.wav";
    ASSERT_TRUE(WriteSine(m_sinePath, 50.0, 0.9f, kRate * 2));
    m_sine = test::DecodeReference(m_sinePath);
    m_tonePath = m_folder + "/tone.wav";
    ASSERT_TRUE(test::WriteToneFile(m_tonePath, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate * 2, 3));
    m_tone = test::DecodeReference(m_tonePath);
  }

  std::string m_folder;
  std::string m_sinePath;
  std::vector<float> m_sine;
  std::string m_tonePath;
  std::vector<float> m_tone;
};

TEST_F(StreamMixerTest, TheFirstPeriodOfASoundPlaysAtTheSlidersVolume) {
  PeriodByPeriodLibrary library;
  library.periodAfterEveryCall = true;
  PlaybackEngine engine(library);
  engine.SetVolumeFromSlider(10);
  engine.PlayFile(m_tonePath);
  library.Period();
  const auto& out = library.output;
  const long at = test::FirstSound(out);
  ASSERT_GE(at, 0) << "nothing played";
  ASSERT_EQ(static_cast<std::size_t>(at) % kPeriodSamples, 0u) << "the sound began inside a period";
  for (std::size_t i = 0; i < kPeriodSamples; ++i) {
    ASSERT_NEAR(out[static_cast<std::size_t>(at) + i], 0.1f * m_tone[i], 1e-6f) << "sample " << i;
  }
}

// A loud 50-Hz sine plays; a press of another sound, or the stop, cuts it at
// a moment where the wave is far from zero. The cut sound fades out instead
// of stopping mid-wave: no step from one sample to the next is larger than
// the sine's own largest step, and it is silent 10 ms after the cut. The new
// sound begins in the period right after the press, from its first sample,
// as it does on an idle mixer, the fade of the old one added to it.
TEST_F(StreamMixerTest, ACutSoundFadesOutWhileTheNewOneStartsInTheSamePeriod) {
  struct Case {
    const char* what;
    bool sineBefore;  // the sine plays when the press comes
    bool newSound;    // a press of another sound; otherwise the stop
  };
  const Case cases[] = {
      {"a press on an idle mixer", false, true},
      {"a press cuts the sine", true, true},
      {"the stop cuts the sine", true, false},
  };
  const float ownStep = LargestStep(m_sine, 0, m_sine.size());
  const std::size_t fadeSamples = static_cast<std::size_t>(kRate / 100) * 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeriodByPeriodLibrary library;
    PlaybackEngine engine(library);
    engine.SetVolume(1.0f);
    std::size_t cut = 0;
    if (c.sineBefore) {
      engine.PlayFile(m_sinePath);
      // The feeder's head start, which the device's first period would
      // otherwise give it; the start is not what this looks at.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      library.Periods(17);
      cut = library.output.size();
      ASSERT_EQ(test::FirstSound(library.output), 0);
      for (std::size_t i = 0; i < cut; ++i) {
        ASSERT_NEAR(library.output[i], m_sine[i], 1e-6f) << "sample " << i;
      }
      ASSERT_GT(std::fabs(library.output[cut - 1]), 0.5f) << "the cut should come where the wave is loud";
    }
    if (c.newSound) {
      engine.PlayFile(m_tonePath);
    } else {
      engine.StopPlayback();
    }
    // Two periods: what a play decodes itself, so the new sound owes
    // nothing to the feeder; the fade is over within them.
    library.Periods(2);
    // What is left once the new sound is taken out: the old one's tail.
    std::vector<float> tail(library.output.begin(), library.output.end());
    for (std::size_t i = cut; i < tail.size(); ++i) {
      tail[i] -= c.newSound ? m_tone[i - cut] : 0.0f;
    }
    EXPECT_LE(LargestStep(tail, cut >= 2 ? cut - 2 : 0, tail.size()), ownStep + 1e-5f);
    const long after = test::FirstSound(tail, cut + fadeSamples, 1e-6f);
    EXPECT_EQ(after, -1) << "the cut sound still sounds " << (after - static_cast<long>(cut)) / 2
                         << " frames after the press";
    EXPECT_EQ(library.underruns.load(), 0u);
  }
}

// Presses faster than a fade ends, some two within one period: each cut
// stream holds its place until its fade is over and then gives it back, so
// the presses never run out of streams, and the last stop leaves silence.
TEST_F(StreamMixerTest, PressesFasterThanTheFadeNeverRunOutOfStreams) {
  PeriodByPeriodLibrary library;
  PlaybackEngine engine(library);
  engine.SetVolume(1.0f);
  for (int press = 0; press < 200; ++press) {
    engine.PlayFile(m_tonePath);
    ASSERT_NE(engine.currentStream(), 0u) << "press " << press;
    if (press % 3 != 0) {
      library.Period();
    }
  }
  engine.StopPlayback();
  library.Periods(3);
  EXPECT_EQ(test::FirstSound(library.output, library.output.size() - kPeriodSamples), -1);
}

}  // namespace
}  // namespace tavrik
