#pragma once

#include <string>

namespace tavrik {

// The outputs the board's mix can play through.
enum class OutputKind {
  PipeWireNode,  // the board's own node in the PipeWire graph, linked by the board to the sink
  Sdl,           // SDL's output device, through whatever driver SDL runs on
};

// What the choice looks at, gathered afresh before each output is opened:
// SDL's driver changes when SDL's audio starts again on a restarted server,
// and a graph found at a rate other than the mixer's rules the node out.
struct OutputFacts {
  // TAVRIK_AUDIO_OUTPUT: "sdl" keeps SDL's output; anything else lets the
  // facts below decide.
  std::string forced;
  // This build has the board's own node (libpipewire was found), and no
  // PipeWire graph was found running at a rate other than the mixer's.
  bool nodeUsable = false;
  // The driver SDL's audio runs on ("pipewire", "pulseaudio", "alsa",
  // "disk", ...; empty when SDL's audio is not running).
  std::string sdlDriver;
};

struct OutputChoice {
  OutputKind kind = OutputKind::Sdl;
  // The period asked for is the server's (PipeWire runs its graph at the
  // period its clients ask for); otherwise the device keeps its own, and a
  // smaller one would only cost wake-ups.
  bool serverPeriod = false;
};

// The board's own node where SDL itself plays through PipeWire's interface
// (the sign that a PipeWire server runs and is what SDL reaches) and the
// node is usable, unless "sdl" is forced;
// SDL's output everywhere else. The node, when it cannot be made on the
// device, leaves the device to SDL at the time it is opened.
OutputChoice ChooseOutput(const OutputFacts& facts);

}  // namespace tavrik
