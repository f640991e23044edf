// The board's output and microphone as modules of a PulseAudio-protocol
// server (PulseAudio itself, or PipeWire's pipewire-pulse): a null sink
// "Tavrik", a remapped source "Tavrik 麦克风" over its monitor, and a loopback
// of the user's microphone into the sink. Loading both takes about 7 ms.
//
// They are the server's: they outlive the board (a crash included), and the
// board adopts what it finds, by the server's names, and never remakes it, so
// a chat that records from the microphone keeps it. On pipewire-pulse a
// drop-in of the user's configuration ("pipewire-pulse.conf.d/") loads the
// same modules at every start of the server, so they also outlive a restart
// of the server and a new login.
#include "audio/platform/pulse/pulse_session.h"
#include "audio/voice_devices.h"
#include "log/log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace tavrik {

namespace {

// The server's names of the board's modules, by which leftovers are found.
const std::string kSinkName(kVirtualOutputNode);
const std::string kSourceName(kVirtualMicrophoneNode);

bool Mentions(const std::string& argument, const std::string& setting) {
  // Whole words only: "sink_name=tavrik_board" must not match "tavrik_board_mic".
  std::size_t at = 0;
  while ((at = argument.find(setting, at)) != std::string::npos) {
    const std::size_t end = at + setting.size();
    const bool starts = at == 0 || argument[at - 1] == ' ';
    const bool ends = end == argument.size() || argument[end] == ' ';
    if (starts && ends) {
      return true;
    }
    at = end;
  }
  return false;
}

// The board's modules among the server's: its sink, its microphone and the
// loopback into its sink, whoever loaded them.
bool BoardModule(const PulseSession::Module& module) {
  const std::string sink = kSinkName;
  return (module.name == "module-null-sink" && Mentions(module.argument, "sink_name=" + sink)) ||
         (module.name == "module-remap-source" &&
          Mentions(module.argument, std::string("source_name=") + kSourceName)) ||
         (module.name == "module-loopback" && Mentions(module.argument, "sink=" + sink));
}

std::string SinkArguments() {
  return std::string("sink_name=") + kSinkName +
         " sink_properties=device.description=" + std::string(kVirtualOutputName);
}

std::string MicrophoneArguments() {
  return std::string("source_name=") + kSourceName + " master=" + kSinkName +
         ".monitor source_properties='device.description=\"" + std::string(kVirtualMicrophoneName) + "\"'";
}

// The drop-in that has pipewire-pulse load the board's modules at its start.
std::filesystem::path DropInPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path root;
  if (config != nullptr && config[0] == '/') {
    root = config;
  } else if (home != nullptr && home[0] == '/') {
    root = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return root / "pipewire" / "pipewire-pulse.conf.d" / "tavrik-voice.conf";
}

// A string of the configuration's JSON dialect.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + "\"";
}

// Writes (or, with no modules, removes) the drop-in; replaced whole, never
// half-written.
bool WriteDropIn(const std::vector<std::string>& modules) {
  const std::filesystem::path path = DropInPath();
  if (path.empty()) {
    return false;
  }
  std::error_code error;
  if (modules.empty()) {
    std::filesystem::remove(path, error);
    return !error;
  }
  std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "# Tavrik's virtual microphone, loaded at every start of the server while\n"
           "# \""
        << kVirtualMicrophoneName
        << "\" is wanted. Unchecking \"虚拟麦克风\" removes this file.\n"
           "pulse.cmd = [\n";
    for (const std::string& module : modules) {
      out << "    { cmd = \"load-module\" args = " << JsonString(module) << " flags = [ \"nofail\" ] }\n";
    }
    out << "]\n";
    if (!out.flush()) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    LogWarning(LogCategory::Audio,
               "the sound server's drop-in " + path.string() + " cannot be written: " + error.message());
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

class PulseVoiceDevices final : public VoiceDevices {
public:
  bool Available() override { return PulseSession().ready(); }

  bool Ensure() override {
    PulseSession session;
    if (!session.ready()) {
      LogWarning(LogCategory::Audio, "no sound server to make the virtual microphone on");
      return false;
    }
    const auto modules = session.Modules();
    const PulseSession::Module* sink = Find(modules, "module-null-sink");
    const PulseSession::Module* microphone = Find(modules, "module-remap-source");
    if (sink != nullptr && microphone != nullptr) {
      LogInfo(LogCategory::Audio, "virtual microphone found on the sound server and kept");
    } else {
      if (sink == nullptr && microphone != nullptr) {
        session.Unload(microphone->index);  // hangs on no sink: made again below
        microphone = nullptr;
      }
      std::uint32_t made = PA_INVALID_INDEX;
      if (sink == nullptr && (made = session.Load("module-null-sink", SinkArguments())) == PA_INVALID_INDEX) {
        return false;
      }
      if (microphone == nullptr &&
          session.Load("module-remap-source", MicrophoneArguments()) == PA_INVALID_INDEX) {
        if (made != PA_INVALID_INDEX) {
          session.Unload(made);
        }
        return false;
      }
      LogInfo(LogCategory::Audio, "virtual microphone made");
    }
    const PulseSession::Module* loopback = Find(modules, "module-loopback");
    KeepAcrossServerStarts(session, loopback != nullptr ? loopback->argument : std::string());
    return true;
  }

  void Remove() override {
    PulseSession session;
    if (session.ready()) {
      RemoveFrom(session, false);
    }
    // Unchecked, the devices are gone for good: no start of the server
    // makes them again.
    WriteDropIn({});
  }

  bool MixMicrophone(bool on) override {
    PulseSession session;
    if (!session.ready()) {
      return false;
    }
    if (!on) {
      RemoveFrom(session, true);
      KeepAcrossServerStarts(session, {});
      return true;
    }
    const auto modules = session.Modules();
    if (const PulseSession::Module* loopback = Find(modules, "module-loopback")) {
      KeepAcrossServerStarts(session, loopback->argument);
      return true;  // already mixed in, by this board or an earlier one
    }
    const std::string source = session.Server().defaultSource;
    // The board's own microphone, or its sink's monitor, would feed it back.
    if (source.empty() || source == kSourceName || source.rfind(kSinkName, 0) == 0) {
      LogWarning(LogCategory::Audio,
                 "no microphone of the user's to mix in: the default is \"" + source + "\"");
      return false;
    }
    const std::string argument = "source=" + source + " sink=" + std::string(kSinkName) +
                                 " latency_msec=20 source_dont_move=true sink_dont_move=true";
    if (session.Load("module-loopback", argument) == PA_INVALID_INDEX) {
      return false;
    }
    KeepAcrossServerStarts(session, argument);
    return true;
  }

  int ServerRate() override {
    PulseSession session;
    return session.ready() ? session.Server().rate : 0;
  }

private:
  static const PulseSession::Module* Find(const std::vector<PulseSession::Module>& modules,
                                          const char* kind) {
    for (const PulseSession::Module& module : modules) {
      if (module.name == kind && BoardModule(module)) {
        return &module;
      }
    }
    return nullptr;
  }

  // pipewire-pulse reads the drop-in at its start; PulseAudio has no such
  // folder (its devices outlive the board, not the server: the board makes
  // them again when it finds them gone).
  static void KeepAcrossServerStarts(PulseSession& session, const std::string& loopback) {
    if (session.Server().name.find("PipeWire") == std::string::npos) {
      return;
    }
    std::vector<std::string> modules = {"module-null-sink " + SinkArguments(),
                                        "module-remap-source " + MicrophoneArguments()};
    if (!loopback.empty()) {
      modules.push_back("module-loopback " + loopback);
    }
    WriteDropIn(modules);
  }

  // Loopbacks first, then the microphone, then the sink it hangs on.
  static void RemoveFrom(PulseSession& session, bool loopbackOnly) {
    const auto modules = session.Modules();
    for (const char* kind : {"module-loopback", "module-remap-source", "module-null-sink"}) {
      for (const PulseSession::Module& module : modules) {
        if (module.name == kind && BoardModule(module)) {
          session.Unload(module.index);
        }
      }
      if (loopbackOnly) {
        return;
      }
    }
  }
};

}  // namespace

std::unique_ptr<VoiceDevices> CreateVoiceDevices() {
  return std::make_unique<PulseVoiceDevices>();
}

}  // namespace tavrik
