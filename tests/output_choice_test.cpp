#include "audio/output_choice.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

TEST(OutputChoiceTest, TheNodeOnlyWhereSdlPlaysThroughPipeWireAndNothingRulesItOut) {
  using K = OutputKind;
  struct Case {
    const char* forced;
    bool nodeUsable;
    const char* sdlDriver;
    K kind;
    bool serverPeriod;
  };
  const Case cases[] = {
      {"", true, "pipewire", K::PipeWireNode, true},  // a PipeWire server, the node built
      {"", false, "pipewire", K::Sdl, true},          // no node in this build, or a graph at another rate
      {"sdl", true, "pipewire", K::Sdl, true},        // forced: SDL's stream, still at the server's period
      {"pipewire", true, "pipewire", K::PipeWireNode, true},  // anything else decides by the facts
      {"SDL", true, "pipewire", K::PipeWireNode, true},       // the override is spelt exactly
      {"", true, "pulseaudio", K::Sdl, false},  // PulseAudio, or SDL_AUDIODRIVER=pulseaudio on PipeWire
      {"", true, "alsa", K::Sdl, false},        // a card straight
      {"", true, "disk", K::Sdl, false},        // the tests' read-back
      {"", true, "dummy", K::Sdl, false},
      {"", true, "", K::Sdl, false},                // SDL's audio not running
      {"", true, "pipewire-pulse", K::Sdl, false},  // not SDL's own pipewire driver
  };
  for (const Case& c : cases) {
    const OutputChoice choice = ChooseOutput({c.forced, c.nodeUsable, c.sdlDriver});
    EXPECT_EQ(choice.kind, c.kind) << c.forced << " " << c.nodeUsable << " " << c.sdlDriver;
    EXPECT_EQ(choice.serverPeriod, c.serverPeriod) << c.forced << " " << c.nodeUsable << " " << c.sdlDriver;
  }
}

}  // namespace
}  // namespace tavrik
