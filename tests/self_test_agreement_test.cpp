// The latency self-test on a real headless PipeWire (tests/support/
// sound_server.h) with a default sink of its own beside the board's devices:
// the board's engine plays the self-test's clicks into "Tavrik" through its
// own node, and a second recorder on "Tavrik 麦克风", made the way ./bench/onair
// records (a capture in the graph, each sample dated by its cycle's start),
// hears the same clicks. The self-test must report what that recorder finds.
#include "audio/audio_library.h"
#include "audio/click_onset.h"
#include "audio/latency_self_test.h"
#include "audio/platform/pipewire/pipewire_capture.h"
#include "audio/playback_engine.h"
#include "audio/voice_devices.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_folder.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kClicks = 30;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Onsets heard by the benchmark's kind of recorder, on its real-time thread.
struct Recorder {
  ClickOnsets finder{kRate, 0.1f, kRate* ClickOnsets::kQuietMs / 1000};
  std::array<std::atomic<std::int64_t>, 256> onsets{};
  std::atomic<int> count{0};

  void Hear(const PipeWireCapture::Buffer& buffer) {
    if (buffer.samples == nullptr) {
      return;
    }
    const int onset = finder.Feed(buffer.samples, buffer.frames);
    if (onset >= 0) {
      const int index = count.load();
      onsets[static_cast<std::size_t>(index) % onsets.size()].store(
          finder.SampleTimeNs(buffer.cycleStartNs, onset));
      count.store(index + 1);
    }
  }
};

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class SelfTestAgreementTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_server = std::make_unique<test::SoundServer>(test::MakeTempFolder("self-test-server"));
    ASSERT_TRUE(m_server->Start()) << m_server->failure();
    for (const auto& [name, value] : m_server->Environment()) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    // The host's speakers, the server's default: what the board must not
    // play into, and what a capture that lost its target would record.
    ASSERT_FALSE(m_server->AddSink("speakers", "Speakers").empty());
    m_server->Run("pactl set-default-sink speakers");
    m_devices = CreateVoiceDevices();
    ASSERT_TRUE(m_devices->Ensure());
    ASSERT_TRUE(
        WaitFor([&] { return m_server->CountSources(std::string(kVirtualMicrophoneNode)) == 1; }, 5s));
  }

  void TearDown() override {
    if (m_devices != nullptr) {
      m_devices->Remove();
    }
    m_server.reset();  // ends the server's processes by their ids
  }

  std::unique_ptr<test::SoundServer> m_server;
  std::unique_ptr<VoiceDevices> m_devices;
};

// Click by click, the self-test's time is the recorder's onset less the
// moment the click was played: the press to the first sample in the
// microphone, the sink's period included (at 256 frames that is over one
// period; an ear that dated the click from its own capture callback said a
// fifth of it).
TEST_F(SelfTestAgreementTest, TheSelfTestReportsTheOnsetTheBenchmarksRecorderFinds) {
  AudioLibraryOptions options;
  options.serverFrequency = m_devices->ServerRate();
  auto library = CreateAudioLibrary(options);
  // As the board opens "Tavrik": by its node name.
  ASSERT_TRUE(
      library->InitNamed(std::string(kVirtualOutputNode), std::string(kVirtualOutputName), kOutputFrequency));
  PlaybackEngine engine(*library);
  engine.SetVolume(1.0f);

  Recorder recorder;
  PipeWireCapture::Options recording;
  recording.name = "agreement-recorder";
  recording.target = std::string(kVirtualMicrophoneNode);
  std::string error;
  auto capture = PipeWireCapture::Start(
      recording, [&recorder](const PipeWireCapture::Buffer& buffer) { recorder.Hear(buffer); }, &error);
  ASSERT_NE(capture, nullptr) << error;
  ASSERT_TRUE(WaitFor([&] { return capture->Linked(); }, 5s)) << "the recorder was never linked";

  auto ear =
      LatencySelfTest::Listen(std::string(kVirtualMicrophoneNode), std::string(kVirtualMicrophoneName));
  ASSERT_NE(ear, nullptr);
  ASSERT_TRUE(WaitFor([&] { return ear->Ready(); }, 5s)) << "the self-test's ear was never linked";

  std::vector<double> selfTest;
  std::vector<double> benchmark;
  for (int click = 0; click < kClicks; ++click) {
    std::this_thread::sleep_for(LatencySelfTest::NextGap());
    const int before = recorder.count.load();
    const std::int64_t playedAt = MonotonicNs();
    ear->Arm();
    engine.PlayFile(ear->click());
    const bool heard = WaitFor([&] { return ear->HeardMs().has_value() && recorder.count.load() > before; },
                               LatencySelfTest::kWaitForClick);
    ear->Disarm();
    ASSERT_TRUE(heard) << "click " << click << " was not heard by both";
    const double reference =
        static_cast<double>(
            recorder.onsets[static_cast<std::size_t>(before) % recorder.onsets.size()].load() - playedAt) /
        1e6;
    // The two start timing within microseconds of each other; the onsets
    // are the same sample of the same graph cycle.
    EXPECT_NEAR(*ear->HeardMs(), reference, 0.1) << "click " << click;
    selfTest.push_back(*ear->HeardMs());
    benchmark.push_back(reference);
  }
  const double period = 1000.0 * ear->periodFrames() / ear->rate();
  EXPECT_GT(ear->periodFrames(), 0);
  EXPECT_NEAR(MedianMs(selfTest), MedianMs(benchmark), 1.0);
  // Half a period of waiting for the cycle, on average, and the sink's whole
  // period: the median is over one period.
  EXPECT_GT(MedianMs(selfTest), period) << "period " << period << " ms";
  library->Free();
}

}  // namespace
}  // namespace tavrik
