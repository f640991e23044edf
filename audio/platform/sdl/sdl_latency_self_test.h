#pragma once

#include "audio/latency_self_test.h"

#include <memory>
#include <string>

namespace tavrik {

// Writes the self-test's click (5 ms, one full-scale square period) to a
// file of its own in the temporary folder; empty when it cannot.
std::string WriteSelfTestClick();

// The self-test's ear through SDL's capture of the microphone SDL lists as
// `description`. It takes over the click file `click` and removes it when it
// goes, or at once when it cannot listen (then null).
std::unique_ptr<LatencySelfTest> ListenThroughSdl(const std::string& click, const std::string& description);

}  // namespace tavrik
