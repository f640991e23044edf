#pragma once

// What SDL's disk driver writes (SDL_DISKAUDIOFILE): every sample the device
// receives, interleaved stereo float at the device's rate, read back as it
// grows.
#include <cstddef>
#include <string>
#include <vector>

namespace tavrik::test {

// Makes SDL's audio the disk driver, writing into "device.raw" in a new
// temporary folder named after `stem`; returns that file's path. Before SDL's
// audio starts.
std::string UseDiskDevice(const std::string& stem);

class DiskOutput {
public:
  explicit DiskOutput(std::string path, int rate = 44100) : m_path(std::move(path)), m_rate(rate) {}

  std::size_t Size() const;
  // Marks the present end of the output; Since() reads from there.
  void Mark() { m_mark = Size(); }
  // Waits (10 s at most) until `milliseconds` of audio were written after the
  // mark, then returns those samples.
  std::vector<float> Since(int milliseconds) const;
  // Waits until the device has written `milliseconds` of silence after the
  // call, so that what played before is over in the output and a Mark()
  // taken next sees none of it, however late the device thread runs.
  bool AwaitSilence(int milliseconds = 30);

private:
  std::string m_path;
  int m_rate;
  std::size_t m_mark = 0;
};

}  // namespace tavrik::test
