#pragma once

#include <string>

namespace tavrik {

// An open output that pulls every period from a mixer. The mixer must outlive
// it; several outputs may take turns on one mixer, one at a time.
class MixOutput {
public:
  virtual ~MixOutput() = default;  // returns once the last pull has finished

  // The device went away (unplugged, removed, the server restarted).
  virtual bool Lost() const = 0;
  // The sound server itself went away (ended or restarted), where the
  // output can tell.
  virtual bool ServerGone() const { return false; }
  // Lost only because a link of the board's was removed (a patchbay): the
  // device is still there, and the output can be opened again on it.
  virtual bool OnlyUnlinked() const { return false; }
  // The device as the board chose it: SDL's name, empty for the default.
  virtual const std::string& name() const = 0;
  virtual int frequency() const = 0;
  virtual int periodFrames() const = 0;
  // What plays it, for the log.
  virtual std::string way() const = 0;
};

}  // namespace tavrik
