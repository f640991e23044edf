#pragma once

#include <functional>
#include <string>

namespace tavrik {

struct SelfTestResult {
  int heard = 0;           // clicks heard in the microphone, of those played
  double medianMs = -1.0;  // trigger to microphone; negative when none was heard
};

// The latency self-test: plays `clicks` short clicks one after another
// through `play` (which plays the file it is given on the board's output,
// as a press does) and listens on the capture device `microphone`. Each
// click's time is taken from the play call to the click's first sample in
// the microphone. Runs on the interface thread for about 0.2 s a click.
SelfTestResult MeasureTriggerToMicrophone(const std::string& microphone,
                                          const std::function<void(const std::string& path)>& play,
                                          int clicks = 20);

}  // namespace tavrik
