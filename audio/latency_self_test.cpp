#include "audio/latency_self_test.h"

#include <algorithm>
#include <random>

namespace tavrik {

std::chrono::microseconds LatencySelfTest::NextGap() {
  static thread_local std::minstd_rand random(std::random_device{}());
  std::uniform_int_distribution<int> jitter(0, 42'666);
  return kGap + std::chrono::microseconds(jitter(random));
}

double MedianMs(std::vector<double> times) {
  if (times.empty()) {
    return -1.0;
  }
  std::sort(times.begin(), times.end());
  const std::size_t middle = times.size() / 2;
  return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
}

LatencyFigures SummarizeLatency(std::vector<double> times) {
  LatencyFigures figures;
  if (times.empty()) {
    return figures;
  }
  std::sort(times.begin(), times.end());
  const auto rank = [&times](double p) {
    const auto index = static_cast<std::size_t>(p * static_cast<double>(times.size() - 1) + 0.5);
    return times[std::min(index, times.size() - 1)];
  };
  figures.medianMs = MedianMs(times);
  figures.lowMs = rank(0.1);
  figures.highMs = rank(0.9);
  return figures;
}

}  // namespace tavrik
