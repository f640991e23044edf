#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavrik {

// Handle of a stream; 0 is never a stream.
using StreamHandle = std::uint32_t;

inline constexpr int kDefaultDevice = -1;  // the system's default output
inline constexpr int kNoSoundDevice = 0;   // streams run and are heard nowhere
inline constexpr int kOutputFrequency = 44100;
// The period asked of PipeWire. Measured with ./bench/onair on a 2-core
// machine under a parallel build, 200 triggers a run, the board playing from
// its own node: 256 frames played without an underrun in 3 runs of 3,
// 128 frames in 3 of 5 and 64 frames in 1 of 3, so the board asks for 256.
// A trigger reaches the virtual microphone one and a half periods later on
// the median (8.1-8.2 ms here): half a period until the next cycle, and the
// cycle the sink, which drives the graph, takes to pass it on.
inline constexpr int kServerPeriodFrames = 256;

enum class ChannelAttribute : int {
  Volume = 2,
  // The board's own: a stream's gain of its own (0 to 64), multiplied with
  // the volume; 1 until set.
  Gain = 0x100,
};

// What became of the output device since the last look (WatchOutput).
enum class OutputChange {
  None,
  Lost,        // the device went away; the system default plays instead
  ServerLost,  // the sound server went away; nothing plays until it is back
  Returned,    // the device came back and plays again
  NoOutput,    // the device Init asked for, and the default in its place,
               // could not be opened: the streams run, heard nowhere
};

struct AudioDeviceInfo {
  std::string name;
};

// The audio library the board plays through. Every call is made on the
// user-interface thread; none blocks for longer than opening a file. Calls on
// handle 0 or on a released handle are refused and change nothing.
class AudioLibrary {
public:
  virtual ~AudioLibrary() = default;

  // Opens output device `device` (-1 default, 0 no sound, 1.. the listed
  // devices) at `frequency` Hz; false when it cannot, or when one is open.
  virtual bool Init(int device, int frequency) = 0;
  // Closes the device and releases every stream; false when none was open.
  virtual bool Free() = 0;
  // Fills `info` while `device` (1, 2, ...) names an output device.
  virtual bool GetDeviceInfo(int device, AudioDeviceInfo* info) = 0;
  // A stream that plays the file `path` (UTF-8) once, from its start; its
  // format is recognised from its content. 0 when it cannot be opened.
  virtual StreamHandle StreamCreateFile(const std::string& path) = 0;
  // Starts the stream, from its beginning when `restart` is true.
  virtual bool ChannelPlay(StreamHandle stream, bool restart) = 0;
  // Stops the stream; a sound that plays fades out over a few milliseconds
  // rather than breaking off mid-wave.
  virtual bool ChannelStop(StreamHandle stream) = 0;
  // Releases the stream; what a stop left to fade out still plays to its end.
  virtual bool StreamFree(StreamHandle stream) = 0;
  // Volume is a gain from 0.0 to 1.0 that takes effect within one period.
  virtual bool ChannelSetAttribute(StreamHandle stream, ChannelAttribute attribute, float value) = 0;

  // Beyond the eight calls above, and answered by a library that has nothing
  // of the kind with "no":

  // Opens the output the sound server names `node` (a sink's name there),
  // listed as `listed`. While it is not there, the system's default plays,
  // and the device is taken at the first look that finds it (WatchOutput
  // tells nothing of that wait). False when a device is open already or
  // nothing can be opened.
  virtual bool InitNamed(const std::string& node, const std::string& listed, int frequency);

  // A second output that plays every stream made from now on too: the same
  // file, volume and stop, started in the same device period as the first.
  // `device` as for Init, without -1 and 0; false when it is not listed. A
  // library that opens it later tells a failure by TakeMonitorFailed.
  virtual bool OpenMonitor(int device);
  virtual void CloseMonitor();
  // Looks at the open output device, called now and then on the interface
  // thread: a device that has gone is replaced by the system default at once
  // (while the sound server itself is gone, nothing plays), and the device
  // the board opened is taken back as soon as it returns.
  // Tells what happened since the last look.
  virtual OutputChange WatchOutput();
  // True while the stream plays: started, and neither stopped, released nor
  // played to its end.
  virtual bool ChannelIsActive(StreamHandle stream);

  // The sound server's own rate, once it is known (0: unknown), for the
  // outputs opened from then on, as AudioLibraryOptions::serverFrequency.
  virtual void SetServerFrequency(int frequency);

  // True once after a look at which the monitor's device had gone: the
  // monitor is silent until that device is listed again, and then opens by
  // itself at a later look.
  virtual bool TakeMonitorLost();
  // True once after a look that found the monitor OpenMonitor asked for
  // could not be opened: it is dropped, and its streams' twins with it.
  virtual bool TakeMonitorFailed();
};

struct AudioLibraryOptions {
  // Frames per device period; the smaller, the sooner a press is heard.
  int periodFrames = 256;
  // The period when a sound server that follows its clients' periods plays
  // (PipeWire); see kServerPeriodFrames.
  int serverPeriodFrames = kServerPeriodFrames;
  // The sound server's own rate, when known and the driver does not say:
  // the output opens at it, so the server does not resample.
  int serverFrequency = 0;
  // Counts the device periods in which a playing stream ran dry before its
  // end. For measurement only; incremented on the audio thread.
  std::atomic<std::uint64_t>* underruns = nullptr;
  // Called on the audio thread with every mixed period (interleaved stereo
  // float), just before it goes to the device. For measurement only; it must
  // not block.
  std::function<void(const float* samples, int frames)> postMixHook;
};

// The library of this platform's audio back-end.
std::unique_ptr<AudioLibrary> CreateAudioLibrary(const AudioLibraryOptions& options = {});

}  // namespace tavrik
