#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavrik {

// Which start of the server that answers the PulseAudio protocol (PulseAudio
// itself, or pipewire-pulse) answers now: its cookie, drawn afresh at every
// start, so a server that restarted under a client gives another. Nothing
// when no server answers within `timeout` (at once when its socket is not
// there), and nothing where the board is built without libpulse.
std::optional<std::uint32_t> PulseServerInstance(std::chrono::milliseconds timeout);

}  // namespace tavrik
