#include "audio/platform/pulse/pulse_server.h"

namespace tavrik {

std::optional<std::uint32_t> PulseServerInstance(std::chrono::milliseconds) {
  return std::nullopt;
}

}  // namespace tavrik
