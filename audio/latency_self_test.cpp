#include "audio/latency_self_test.h"

#include <algorithm>

namespace tavrik {

double MedianMs(std::vector<double> times) {
  if (times.empty()) {
    return -1.0;
  }
  std::sort(times.begin(), times.end());
  const std::size_t middle = times.size() / 2;
  return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
}

}  // namespace tavrik
