#pragma once

#include "audio/mixer/mix_output.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrik {

class StreamMixer;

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
  SdlOutput(std::uint32_t id, std::string name, int frequency, int periodFrames);

  std::uint32_t m_id;  // SDL's device id
  std::string m_name;
  int m_frequency;
  int m_periodFrames;
};

// What SDL's audio lists at one moment, taken on the thread that makes every
// call of SDL's audio (ListSdlOutputs), for any thread to read: a name SDL
// lists is good only until the next of several of its calls (SDL_audio.h),
// and an open by name can wait on the server with SDL's list held.
struct SdlOutputList {
  bool running = false;            // SDL's audio started
  std::string driver;              // "pipewire", "pulseaudio", "disk", ...; empty while it does not run
  std::vector<std::string> names;  // output 1, 2, ... as SDL lists them
  std::vector<int> rates;          // the rate SDL reports for each; 0 where it reports none
  int defaultRate = 0;             // the rate SDL reports for the default device; 0 likewise
};
SdlOutputList ListSdlOutputs();

// The rate to open `name` (empty: the default device) at: the rate SDL reports
// for it, else `serverFrequency` when a sound server plays and it is known,
// else `requested`.
int OutputFrequency(const SdlOutputList& list, const std::string& name, int requested, int serverFrequency);

// Starts SDL's audio: through PipeWire's own interface where it can, else
// PulseAudio's, else ALSA, else whatever SDL finds (SDL_AUDIODRIVER still
// decides when it is set). False when no driver starts; SdlAudioError()
// says why.
bool StartSdlAudio();
// Closes every SDL device with SDL's audio.
void StopSdlAudio();
// Frees what SDL keeps for the calling thread (its error text, kept as
// long as the thread lives): the last SDL call of a thread that ends.
void ForgetSdlOnThisThread();
std::string SdlAudioError();
// The driver SDL's audio runs on ("pipewire", "pulseaudio", "disk", ...),
// empty while it does not run.
std::string SdlAudioDriver();

// Gives the calling thread the priority SDL gives a device's own thread.
// The mixer's feeder runs so: a play decodes two periods itself and leaves
// the rest to the feeder, which must therefore run within those 11 ms. At
// normal priority, on a busy machine, it was woken up to 50 ms late and the
// sound broke off after its first two periods. (In the real-time class it
// was never late, but it then kept the device's thread and the caller of a
// play waiting while it filled a ring.)
void RaiseToDevicePriority();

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
// How many output devices SDL lists.
int OutputDeviceCount();
// The name SDL lists the device `name` under: `name` itself, or, while an
// older device of the same description is still listed, "name (2)"; empty
// when none is listed.
std::string ListedOutputName(const std::string& name);
std::string ListedOutputName(const SdlOutputList& list, const std::string& name);

}  // namespace tavrik
