// Where a click starts in a recording, as the self-test and the on-air
// benchmark both find it, and the figures the self-test shows.
#include "audio/click_onset.h"
#include "audio/latency_self_test.h"

#include <vector>

#include <gtest/gtest.h>

namespace tavrik {
namespace {

// Buffers of a recording, each a list of samples; the onset index found in
// each, in order.
struct OnsetCase {
  const char* what;
  int quiet;
  std::vector<std::vector<float>> buffers;
  std::vector<int> onsets;
};

TEST(ClickOnsetsTest, FindsTheFirstLoudSampleAfterEnoughQuiet) {
  const std::vector<OnsetCase> cases = {
      {"after quiet in the same buffer", 3, {{0, 0, 0, 0.5f, 0.5f}}, {3}},
      {"not without the quiet first", 3, {{0, 0, 0.5f, 0, 0, 0, 0.5f}}, {6}},
      {"the quiet counted across buffers", 3, {{0, 0}, {0, 0.5f}}, {-1, 1}},
      {"once per sound, not at every loud sample", 2, {{0, 0, 0.5f, 0.5f}, {0.5f, 0.5f}}, {2, -1}},
      {"a short dip inside a sound is no new onset", 2, {{0, 0, 0.5f, 0, 0.5f}}, {2}},
      {"a second sound after quiet again", 2, {{0, 0, 0.5f, 0, 0}, {0.5f}}, {2, 0}},
      {"negative samples count by their size", 2, {{0, 0, -0.5f}}, {2}},
      {"at the threshold is still quiet", 2, {{0, 0, 0.25f, 0.3f}}, {3}},
      {"at the very start, the quiet not yet seen", 2, {{0.5f, 0, 0}}, {-1}},
  };
  for (const OnsetCase& c : cases) {
    ClickOnsets onsets(48000, 0.25f, c.quiet);
    std::vector<int> found;
    for (const auto& buffer : c.buffers) {
      found.push_back(onsets.Feed(buffer.data(), static_cast<int>(buffer.size())));
    }
    EXPECT_EQ(found, c.onsets) << c.what;
  }
}

TEST(ClickOnsetsTest, DatesASampleFromItsBuffersStartAtTheRate) {
  const ClickOnsets at48(48000, 0.1f, 1);
  EXPECT_EQ(at48.SampleTimeNs(1'000'000'000, 0), 1'000'000'000);
  EXPECT_EQ(at48.SampleTimeNs(1'000'000'000, 48), 1'001'000'000);  // 1 ms later
  const ClickOnsets at44(44100, 0.1f, 1);
  EXPECT_EQ(at44.SampleTimeNs(0, 441), 10'000'000);
}

TEST(ClickOnsetsTest, RestartAsksForAWholeQuietAgain) {
  ClickOnsets onsets(48000, 0.25f, 3);
  const std::vector<float> quiet = {0, 0, 0, 0};
  onsets.Feed(quiet.data(), 4);
  onsets.Restart();
  const std::vector<float> loud = {0, 0.5f, 0, 0, 0, 0.5f};
  EXPECT_EQ(onsets.Feed(loud.data(), 6), 5);
}

TEST(SummarizeLatencyTest, MedianAndTheMiddleEightyPercent) {
  struct Case {
    std::vector<double> times;
    LatencyFigures expected;
  };
  const std::vector<Case> cases = {
      {{}, {-1, -1, -1}},           {{5.0}, {5.0, 5.0, 5.0}},
      {{9, 1, 5, 3, 7}, {5, 1, 9}}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {6, 2, 10}},
      {{4, 2}, {3, 2, 4}},
  };
  for (const Case& c : cases) {
    const LatencyFigures figures = SummarizeLatency(c.times);
    EXPECT_DOUBLE_EQ(figures.medianMs, c.expected.medianMs) << c.times.size();
    EXPECT_DOUBLE_EQ(figures.lowMs, c.expected.lowMs) << c.times.size();
    EXPECT_DOUBLE_EQ(figures.highMs, c.expected.highMs) << c.times.size();
  }
}

TEST(LatencySelfTestTest, GapsBetweenClicksDrawOverTwoLongPeriods) {
  auto shortest = LatencySelfTest::NextGap();
  auto longest = shortest;
  for (int i = 0; i < 2000; ++i) {
    const auto gap = LatencySelfTest::NextGap();
    shortest = std::min(shortest, gap);
    longest = std::max(longest, gap);
  }
  EXPECT_GE(shortest, LatencySelfTest::kGap);
  EXPECT_LT(longest, LatencySelfTest::kGap + std::chrono::microseconds(42'667));
  // Spread over the whole span, not one place in the cycle.
  EXPECT_GT(longest - shortest, std::chrono::milliseconds(35));
}

}  // namespace
}  // namespace tavrik
