#pragma once

#include "audio/latency_self_test.h"

#include <memory>
#include <string>

namespace tavrik {

// The self-test's ear in the PipeWire graph: a passive recording of the node
// `node` (it never keeps the graph running, so the board's first click after
// a rest costs what a host's first press does). It takes over the click file
// `click` and removes it when it goes. Null when PipeWire cannot record
// there; the reason is in `error`.
std::unique_ptr<LatencySelfTest> ListenThroughPipeWire(const std::string& click, const std::string& node,
                                                       std::string* error);

}  // namespace tavrik
