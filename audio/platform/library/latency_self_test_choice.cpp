// The latency self-test's ear: a recording in the PipeWire graph where one
// can be made (it dates the click as ./bench/onair does), SDL's capture
// elsewhere.
#include "audio/latency_self_test.h"
#include "audio/platform/pipewire/pipewire_latency_self_test.h"
#include "audio/platform/sdl/sdl_latency_self_test.h"
#include "log/log.h"

namespace tavrik {

std::unique_ptr<LatencySelfTest> LatencySelfTest::Listen(const std::string& node,
                                                         const std::string& description) {
  const std::string click = WriteSelfTestClick();
  if (click.empty()) {
    return nullptr;
  }
  std::string why;
  if (auto ear = ListenThroughPipeWire(click, node, &why)) {
    return ear;
  }
  LogInfo(LogCategory::Audio, "the self-test cannot listen in the PipeWire graph (" + why + "); SDL listens");
  return ListenThroughSdl(click, description);
}

}  // namespace tavrik
