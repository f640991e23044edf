#pragma once

#include "audio/loudness.h"

#include <functional>
#include <optional>
#include <string>

namespace tavrik {

// Decodes `path` through the board's own decoder, as a press would play it
// (44.1 kHz stereo), and measures it with libebur128: integrated loudness and
// true peak. `proceed` is called before each piece of 1,024 frames (about a
// quarter of a millisecond of work); it may wait, and its false ends the
// measurement with nothing, as does a file that cannot be decoded.
std::optional<MeasuredLoudness> MeasureLoudness(const std::string& path,
                                                const std::function<bool()>& proceed);

// Puts the calling thread at the lowest priority: a measurement takes only
// what the device, the feeder and the interface leave.
void LowerThreadPriority();

}  // namespace tavrik
