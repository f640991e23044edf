// What choosing the data root costs at start: a first start that seeds the
// per-user folder from the shipped board, a later start that finds it
// seeded, and the portable layout, timed on the calling thread.
//
//   seeding_bench RUN_DIRECTORY [ROUNDS]
//
// prints: seeding first_ms=... later_ms=... portable_ms=... bytes=... files=...
#include "settings/data_root.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seeding_bench RUN_DIRECTORY [ROUNDS]\n");
    return 2;
  }
  const std::string run = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const fs::path work = fs::temp_directory_path() /
                        ("tavrik-seeding-" + std::to_string(Clock::now().time_since_epoch().count()));
  std::vector<double> first, later, portable;
  for (int round = 0; round < rounds; ++round) {
    const std::string user = (work / std::to_string(round) / "tavrik").string();
    first.push_back(Milliseconds([&] { tavrik::OpenDataRoot(run, false, user); }));
    later.push_back(Milliseconds([&] { tavrik::OpenDataRoot(run, false, user); }));
    portable.push_back(Milliseconds([&] { tavrik::OpenDataRoot(run, true, user); }));
  }
  std::uintmax_t bytes = 0;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(work / "0")) {
    if (entry.is_regular_file()) {
      bytes += entry.file_size();
      ++files;
    }
  }
  fs::remove_all(work);
  std::printf("seeding first_ms=%.2f later_ms=%.3f portable_ms=%.3f bytes=%ju files=%d\n", Median(first),
              Median(later), Median(portable), bytes, files);
  return 0;
}
