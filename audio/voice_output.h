#pragma once

#include "audio/voice_devices_worker.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrik {

class AudioLibrary;
class VoiceDevices;
enum class Setting;

// The voice-output settings, in a section of their own of "\data\配置.ini"
// (Setting::VirtualMicrophone, MixMicrophone and MonitorDevice).
struct VoiceOutputSettings {
  bool virtualMicrophone = false;
  bool mixMicrophone = false;
  std::string monitor;
};

VoiceOutputSettings LoadVoiceOutputSettings(const std::string& dataRoot);

// The board's voice output: the virtual microphone, the user's microphone
// mixed into it and the monitor output, stored and put into effect. Every
// call runs on the interface thread and returns at once: what waits for the
// sound server runs on the voice devices' own thread (VoiceDevicesWorker),
// and its outcome comes back through `post` as a call on the interface
// thread, which stores it and hands it on to `done`. Calls made before an
// earlier one is done are carried out after it, in order.
class VoiceOutput {
public:
  VoiceOutput(AudioLibrary& library, VoiceDevices& devices, std::string dataRoot,
              VoiceDevicesWorker::Post post);
  ~VoiceOutput();

  VoiceOutput(const VoiceOutput&) = delete;
  VoiceOutput& operator=(const VoiceOutput&) = delete;

  // Start-up, before the output device opens: the stored virtual microphone
  // is adopted where it is there and made where not (unchecked, what is left
  // of it goes), and the server's rate is asked. `done` is told whether the
  // board is to play into "Tavrik" instead of the stored device.
  void Restore(std::function<void(bool virtualOutput)> done);
  // After the sound server went away: once one answers again, makes again
  // whatever of the checked devices it lacks (a server that reads no drop-in
  // starts without them). `done` is told whether nothing is left to do. A
  // call while a heal is under way adds nothing.
  void Heal(std::function<void(bool healed)> done);
  // Start-up, once the output is open: the stored monitor output.
  void RestoreMonitor();

  // Makes (or adopts) or removes the virtual microphone and stores the
  // choice. Made, the board plays into "Tavrik"; removed, on the stored
  // device again. `reopen` opens the output the board is to play on
  // ("Tavrik" when true, else the stored device); `done` is told false when
  // the microphone could not be made.
  void SetVirtualMicrophone(bool on, std::function<void(bool virtualOutput)> reopen,
                            std::function<void(bool done)> done);
  // Stores the choice and mixes the user's microphone in (or stops), when
  // the virtual microphone exists; else it takes effect when that is made.
  // `done` is told false when the mixing could not be done.
  void SetMixMicrophone(bool on, std::function<void(bool done)> done);
  // Opens the monitor on the device named `name` (empty: none) and stores it;
  // false when it could not be opened. (No round trip to the server.)
  bool SetMonitor(const std::string& name);

  // True once Restore is done: until then nothing is known of the server.
  bool restored() const { return m_restored; }
  // True while a change asked for is still under way.
  bool busy() const { return m_worker.pending() > 0; }
  bool available() const { return m_available; }
  // The rate the server mixes at, 0 when unknown (known once restored).
  int serverRate() const { return m_serverRate; }
  // What is in effect in this run, which is what was stored unless the
  // data folder refused the write.
  bool virtualMicrophone() const { return m_virtualMicrophone; }
  bool mixMicrophone() const { return m_mixMicrophone; }
  // True once after a change whose choice the data folder refused to store:
  // it holds for this run only, and the user is to be told.
  bool TakeUnsaved() { return std::exchange(m_unsaved, false); }

private:
  void Store(Setting setting, std::string_view value);

  AudioLibrary& m_library;
  VoiceDevices& m_devices;
  std::string m_dataRoot;
  bool m_restored = false;
  bool m_available = false;
  int m_serverRate = 0;
  bool m_virtualMicrophone = false;
  bool m_mixMicrophone = false;
  bool m_unsaved = false;
  bool m_healing = false;
  // Last: it ends first, so no job outlives what it uses.
  VoiceDevicesWorker m_worker;
};

}  // namespace tavrik
