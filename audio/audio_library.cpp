#include "audio/audio_library.h"

namespace tavrik {

bool AudioLibrary::InitNamed(const std::string&, const std::string& listed, int frequency) {
  AudioDeviceInfo info;
  for (int device = 1; device <= 128; ++device) {
    if (GetDeviceInfo(device, &info) && info.name == listed) {
      return Init(device, frequency);
    }
  }
  return Init(kDefaultDevice, frequency);
}

bool AudioLibrary::OpenMonitor(int) {
  return false;
}

void AudioLibrary::CloseMonitor() {}

OutputChange AudioLibrary::WatchOutput() {
  return OutputChange::None;
}

bool AudioLibrary::ChannelIsActive(StreamHandle) {
  return false;
}

void AudioLibrary::SetServerFrequency(int) {}

bool AudioLibrary::TakeMonitorLost() {
  return false;
}

bool AudioLibrary::TakeMonitorFailed() {
  return false;
}

}  // namespace tavrik
