// Where libpipewire is not found the board has no node of its own: SDL
// plays every device.
#include "audio/platform/pipewire/pipewire_latency_self_test.h"
#include "audio/platform/pipewire/pipewire_output.h"

namespace tavrik {

std::unique_ptr<MixOutput> OpenPipeWireOutput(const std::string&, int, StreamMixer&, std::string* error,
                                              bool*) {
  if (error != nullptr) {
    *error = "this build has no PipeWire node";
  }
  return nullptr;
}

std::unique_ptr<LatencySelfTest> ListenThroughPipeWire(const std::string&, const std::string&,
                                                       std::string* error) {
  if (error != nullptr) {
    *error = "this build has no PipeWire";
  }
  return nullptr;
}

bool PipeWireOutputUsable() {
  return false;
}

// Without libpipewire the board cannot ask a server. It takes one to answer,
// so a lost device falls back on the default as SDL allows, and SDL's audio
// is never started afresh for a server it cannot see come back.
bool PipeWireServerAnswers(std::chrono::milliseconds) {
  return true;
}

}  // namespace tavrik
