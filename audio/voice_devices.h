#pragma once

#include <memory>
#include <string_view>

namespace tavrik {

// What the voice chat hears the board through: an output of the board's own
// on the sound server, and a microphone made from what it plays.
inline constexpr std::string_view kVirtualOutputName = "Tavrik";
inline constexpr std::string_view kVirtualMicrophoneName = "Tavrik 麦克风";
// The output's name on the sound server, by which the board plays into it
// (a listing may add " (2)" to a description, never to this name).
inline constexpr std::string_view kVirtualOutputNode = "tavrik_board";

// The board's own devices on the sound server. They are the server's, not
// the process's: they stay while the board is closed, restarted or killed,
// and, where the server reads a configuration of the user's, across its own
// restarts. The board adopts what it finds, by the server's names, and never
// removes and remakes it: a chat that records from the microphone keeps it.
// There is never more than one of each. Every call waits for the server (a
// few milliseconds; two seconds at most when it hangs), so the board makes
// them on the voice devices' own thread (VoiceDevicesWorker), one at a time,
// never on the interface thread.
class VoiceDevices {
public:
  virtual ~VoiceDevices() = default;

  // False where no sound server takes such devices (the null back-end).
  virtual bool Available() = 0;
  // Keeps the output and the microphone that are there and makes what is
  // missing, and has the server make them at its every start from now on;
  // true when both exist.
  virtual bool Ensure() = 0;
  // Removes the output, the microphone and the mix of the user's microphone,
  // also those an earlier board left, and for good: no start of the server
  // makes them again.
  virtual void Remove() = 0;
  // Mixes the user's default microphone into the board's microphone (true),
  // or stops doing so; a mix already there is kept, and lives in the server
  // like the microphone. True when done.
  virtual bool MixMicrophone(bool on) = 0;
  // The rate the server mixes at, 0 when unknown.
  virtual int ServerRate() = 0;
};

// The back-end of this platform: the PulseAudio protocol (PulseAudio or
// PipeWire's pipewire-pulse) on Linux, none elsewhere.
std::unique_ptr<VoiceDevices> CreateVoiceDevices();

}  // namespace tavrik
