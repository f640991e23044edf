#include "tests/support/disk_output.h"

#include "tests/support/sound_fixtures.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace tavrik::test {

std::string UseDiskDevice(const std::string& stem) {
  const std::string file = MakeTempFolder(stem) + "/device.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  return file;
}

std::size_t DiskOutput::Size() const {
  struct stat status {};
  return stat(m_path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

std::vector<float> DiskOutput::Since(int milliseconds) const {
  const std::size_t wanted = m_mark + static_cast<std::size_t>(milliseconds) *
                                          static_cast<std::size_t>(m_rate) / 1000 * 2 * sizeof(float);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Size() < wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ifstream in(m_path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(m_mark));
  std::vector<float> samples((wanted - m_mark) / sizeof(float));
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * sizeof(float)));
  samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(float));
  return samples;
}

bool DiskOutput::AwaitSilence(int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    Mark();
    if (FirstSound(Since(milliseconds)) == -1) {
      return true;
    }
  }
  return false;
}

}  // namespace tavrik::test
