#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace tavrik {

class StreamMixer;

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
  // A sound was just started on the mixer: an output that let go of the
  // device while nothing played takes it back. Interface thread.
  virtual void Wake() {}
};

// One open SDL output device.
class SdlOutput final : public MixOutput {
public:
  // `name` as SDL lists it, or empty for the system's default device. Null
  // when it cannot be opened; the reason is in `error`.
  static std::unique_ptr<SdlOutput> Open(const std::string& name, int periodFrames, StreamMixer& mixer,
                                         std::string* error);
  ~SdlOutput() override;

  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  bool Lost() const override;
  const std::string& name() const override { return m_name; }
  int frequency() const override { return m_frequency; }
  int periodFrames() const override { return m_periodFrames; }
  std::string way() const override;

private:
  SdlOutput(SDL_AudioDeviceID id, std::string name, int frequency, int periodFrames);
  static void SDLCALL Callback(void* userdata, Uint8* stream, int bytes);

  SDL_AudioDeviceID m_id;
  std::string m_name;
  int m_frequency;
  int m_periodFrames;
};

// The rate to open `name` (empty: the default device) at: the rate SDL reports
// for it, else `serverFrequency` when a sound server plays and it is known,
// else `requested`.
int OutputFrequency(const std::string& name, int requested, int serverFrequency);

// True while SDL plays through a sound server (PipeWire or PulseAudio).
bool SoundServerDriver();
// True while SDL plays through PipeWire's own interface.
bool PipeWireDriver();

// SDL's PipeWire driver deadlocks when a device is opened by name while its
// thread that follows the server's devices adds or removes one (seen with
// SDL 2.26: the opening thread waits for that thread's loop while holding a
// lock of SDL's, and that thread, inside its loop, waits for the lock to add
// or remove the device). Devices
// come and go in bursts (the board's own output and microphone, a headset
// plugged in, a server restarted), so before opening by name this waits,
// at most half a second, until SDL's device lists have stayed the same for
// 50 ms. Returns at once with any other driver.
void WaitForDeviceListToSettle();

// The device name SDL lists as output `device` (1, 2, ...), or null.
const char* OutputDeviceName(int device);
// The output number (1, 2, ...) of the device named `name`, or 0.
int OutputDeviceNumber(const std::string& name);

}  // namespace tavrik
