// The settings property test's promises under libFuzzer: any file, any
// writes. Built and run by bench/fuzz-settings where clang is present; a
// broken promise aborts with the case, and libFuzzer keeps the input.
#include "log/log.h"
#include "tests/support/settings_property.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The refused writes would say so at every input.
class Silence final : public tavrik::LogSink {
public:
  bool Enabled(tavrik::LogCategory, tavrik::LogLevel) const override { return false; }
  void Write(tavrik::LogCategory, tavrik::LogLevel, std::string_view) override {}
};

Silence g_silence;
std::string g_folder;
std::string g_file;

void RemoveFolder() {
  std::error_code error;
  std::filesystem::remove_all(g_folder, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tavrik::SetLogSink(&g_silence);
  std::string folder =
      (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tavrik-fuzz-XXXXXX");
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_folder = folder;
  g_file = folder + "/路径.ini";
  std::atexit(RemoveFolder);  // libFuzzer ends with exit() when its time is up
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const tavrik::test::SettingsCase c = tavrik::test::SettingsCaseFromBytes(data, size);
  const std::string broken = tavrik::test::RunSettingsCase(g_file, c);
  if (!broken.empty()) {
    std::fprintf(stderr, "settings promise broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
