#include "audio/voice_output.h"

#include "audio/audio_library.h"
#include "audio/output_devices.h"
#include "audio/voice_devices.h"
#include "log/log.h"
#include "settings/setting_registry.h"

#include <memory>
#include <utility>

namespace tavrik {

namespace {

// The output number (1, 2, ...) of the device listed as `name`, or 0.
int OutputNumber(AudioLibrary& library, std::string_view name) {
  for (const OutputDevice& device : ListOutputDevices(library)) {
    if (device.name == name) {
      return device.number;
    }
  }
  return 0;
}

}  // namespace

VoiceOutputSettings LoadVoiceOutputSettings(const std::string& dataRoot) {
  VoiceOutputSettings settings;
  settings.virtualMicrophone = ReadBooleanSetting(dataRoot, Setting::VirtualMicrophone);
  settings.mixMicrophone = ReadBooleanSetting(dataRoot, Setting::MixMicrophone);
  settings.monitor = ReadTextSetting(dataRoot, Setting::MonitorDevice);
  return settings;
}

VoiceOutput::VoiceOutput(AudioLibrary& library, VoiceDevices& devices, std::string dataRoot,
                         VoiceDevicesWorker::Post post)
    : m_library(library), m_devices(devices), m_dataRoot(std::move(dataRoot)), m_worker(std::move(post)) {}

VoiceOutput::~VoiceOutput() = default;

// The jobs below run on the worker: they read nothing of the VoiceOutput's
// but what they were handed, and write only their own result, which the
// answer reads on the interface thread.

void VoiceOutput::Restore(std::function<void(bool)> done) {
  const VoiceOutputSettings settings = LoadVoiceOutputSettings(m_dataRoot);
  m_mixMicrophone = settings.mixMicrophone;
  struct Result {
    int rate = 0;
    bool available = false;
    bool made = false;
  };
  auto result = std::make_shared<Result>();
  VoiceDevices& devices = m_devices;
  m_worker.Run(
      [&devices, settings, result] {
        // A server that hangs costs its time-out here once, not again for
        // the rate.
        result->available = devices.Available();
        if (!result->available) {
          return;
        }
        result->rate = devices.ServerRate();
        if (!settings.virtualMicrophone) {
          devices.Remove();  // left by a board killed while unchecking, if any
          return;
        }
        // Found and kept when there: a chat recording from it keeps it.
        result->made = devices.Ensure();
        if (result->made && settings.mixMicrophone) {
          devices.MixMicrophone(true);
        }
      },
      [this, result, done = std::move(done)] {
        m_restored = true;
        m_serverRate = result->rate;
        m_available = result->available;
        m_virtualMicrophone = result->made;
        done(result->made);
      });
}

void VoiceOutput::Heal(std::function<void(bool)> done) {
  if (m_healing) {
    return;
  }
  if (!m_virtualMicrophone) {
    done(true);
    return;
  }
  m_healing = true;
  auto healed = std::make_shared<bool>(false);
  VoiceDevices& devices = m_devices;
  m_worker.Run(
      [&devices, mix = m_mixMicrophone, healed] {
        *healed = devices.Ensure();
        if (*healed && mix) {
          devices.MixMicrophone(true);
        }
      },
      [this, healed, done = std::move(done)] {
        m_healing = false;
        done(*healed);
      });
}

void VoiceOutput::RestoreMonitor() {
  const std::string name = LoadVoiceOutputSettings(m_dataRoot).monitor;
  if (name.empty()) {
    return;
  }
  // A monitor that is not there now is looked for again at the next start.
  if (const int number = OutputNumber(m_library, name)) {
    m_library.OpenMonitor(number);
    return;
  }
  LogWarning(LogCategory::Audio, "the stored monitor device " + name + " is not there");
}

void VoiceOutput::SetVirtualMicrophone(bool on, std::function<void(bool)> reopen,
                                       std::function<void(bool)> done) {
  VoiceDevices& devices = m_devices;
  if (on) {
    auto made = std::make_shared<bool>(false);
    m_worker.Run(
        [&devices, mix = m_mixMicrophone, made] {
          *made = devices.Ensure();
          if (*made && mix) {
            devices.MixMicrophone(true);
          }
        },
        [this, made, reopen = std::move(reopen), done = std::move(done)] {
          if (!*made) {
            done(false);
            return;
          }
          m_virtualMicrophone = true;
          Store(Setting::VirtualMicrophone, "1");
          reopen(true);
          done(true);
        });
    return;
  }
  // Off the virtual output first, so its going is not taken for a lost
  // device, and only once every change asked for before is done (a check
  // still under way opens it). Nothing plays until the stored device opens,
  // once the devices are gone.
  m_worker.Run({}, [this, &devices, reopen = std::move(reopen), done = std::move(done)]() mutable {
    m_library.Free();
    m_worker.Run([&devices] { devices.Remove(); },
                 [this, reopen = std::move(reopen), done = std::move(done)] {
                   m_virtualMicrophone = false;
                   Store(Setting::VirtualMicrophone, "0");
                   reopen(false);
                   done(true);
                 });
  });
}

void VoiceOutput::SetMixMicrophone(bool on, std::function<void(bool)> done) {
  m_mixMicrophone = on;
  Store(Setting::MixMicrophone, on ? "1" : "0");
  if (!m_virtualMicrophone) {
    done(true);  // stored; it takes effect with the virtual microphone
    return;
  }
  auto mixed = std::make_shared<bool>(false);
  VoiceDevices& devices = m_devices;
  m_worker.Run([&devices, on, mixed] { *mixed = devices.MixMicrophone(on); },
               [mixed, done = std::move(done)] { done(*mixed); });
}

bool VoiceOutput::SetMonitor(const std::string& name) {
  Store(Setting::MonitorDevice, name);
  if (name.empty()) {
    m_library.CloseMonitor();
    return true;
  }
  const int number = OutputNumber(m_library, name);
  return number != 0 && m_library.OpenMonitor(number);
}

void VoiceOutput::Store(Setting setting, std::string_view value) {
  if (!WriteTextSetting(m_dataRoot, setting, value)) {
    m_unsaved = true;
  }
}

}  // namespace tavrik
