#pragma once

#include <memory>
#include <string_view>

namespace tavrik {

// What the voice chat hears the board through: an output of the board's own
// on the sound server, and a microphone made from what it plays.
inline constexpr std::string_view kVirtualOutputName = "Tavrik";
inline constexpr std::string_view kVirtualMicrophoneName = "Tavrik 麦克风";

// The board's own devices on the sound server. They are the server's, not
// the process's: they stay when the board is killed, so every start removes
// what an earlier board left, found by name, and there is never more than
// one of each. Every call runs on the interface thread and waits for the
// server (a few milliseconds; two seconds at most when it hangs).
class VoiceDevices {
public:
  virtual ~VoiceDevices() = default;

  // False where no sound server takes such devices (the null back-end).
  virtual bool Available() = 0;
  // Removes whatever an earlier board left, then makes the output and the
  // microphone; true when both exist.
  virtual bool Create() = 0;
  // Removes the output, the microphone and the mix of the user's microphone,
  // also those an earlier board left.
  virtual void Remove() = 0;
  // Mixes the user's default microphone into the board's microphone (true),
  // or stops doing so; true when done.
  virtual bool MixMicrophone(bool on) = 0;
  // The rate the server mixes at, 0 when unknown.
  virtual int ServerRate() = 0;
};

// The back-end of this platform: the PulseAudio protocol (PulseAudio or
// PipeWire's pipewire-pulse) on Linux, none elsewhere.
std::unique_ptr<VoiceDevices> CreateVoiceDevices();

}  // namespace tavrik
