#include "audio/output_choice.h"

namespace tavrik {

OutputChoice ChooseOutput(const OutputFacts& facts) {
  OutputChoice choice;
  const bool pipeWire = facts.sdlDriver == "pipewire";
  choice.serverPeriod = pipeWire;
  // The node writes each period in the graph cycle that plays it; SDL's
  // pipewire driver hands the server a period one cycle later.
  if (pipeWire && facts.nodeUsable && facts.forced != "sdl") {
    choice.kind = OutputKind::PipeWireNode;
  }
  return choice;
}

}  // namespace tavrik
