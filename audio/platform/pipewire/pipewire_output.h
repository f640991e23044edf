#pragma once

#include "audio/mixer/mix_output.h"

#include <chrono>
#include <memory>
#include <string>

namespace tavrik {

class StreamMixer;

// An output of the board's own in the PipeWire graph: a node with a left and
// a right port, linked by the board to the sink's ports, whose mix is written
// in the graph cycle that plays it. (A playback stream, as SDL's pipewire
// driver opens, hands the server the period it wrote one cycle later.)
//
// `name` is the sink as SDL's pipewire driver lists it (its description), its
// node name, or empty for the server's default sink. The graph runs at the mixer's rate,
// and at `periodFrames` frames a cycle unless another client asks for fewer.
// Null when the server, the sink or a link is not there; the reason is in
// `error`, and SDL can still open the device. `noSink`, when given, is set
// when the server answered and has no sink there to play on (none by that
// name, or none named the default): a playback stream opened on it now, as
// SDL's pipewire driver opens one, waits until one comes.
std::unique_ptr<MixOutput> OpenPipeWireOutput(const std::string& name, int periodFrames, StreamMixer& mixer,
                                              std::string* error, bool* noSink = nullptr);

// False once a graph was found running at a rate other than the mixer's: from
// then on outputs are opened through SDL, which converts.
bool PipeWireOutputUsable();

}  // namespace tavrik

namespace tavrik {

// True when a PipeWire server accepts a connection and answers a round trip
// within `timeout` (a few milliseconds when it runs; at once when its socket
// is not there).
bool PipeWireServerAnswers(std::chrono::milliseconds timeout);

}  // namespace tavrik
