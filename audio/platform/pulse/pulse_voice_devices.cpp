// The board's output and microphone as modules of a PulseAudio-protocol
// server (PulseAudio itself, or PipeWire's pipewire-pulse): a null sink
// "Tavrik", a remapped source "Tavrik 麦克风" over its monitor, and a loopback
// of the user's microphone into the sink. Loading both takes about 7 ms.
#include "audio/voice_devices.h"
#include "log/log.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tavrik {

namespace {

// The server's names of the board's modules, by which leftovers are found.
constexpr char kSinkName[] = "tavrik_board";
constexpr char kSourceName[] = "tavrik_board_mic";
constexpr auto kServerTimeout = std::chrono::seconds(2);

// One short connection to the server, driven on the calling thread.
class PulseSession {
public:
  PulseSession() : m_loop(pa_mainloop_new()) {
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Tavrik");
    if (m_context == nullptr || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return;
    }
    RunUntil([this] {
      const pa_context_state_t state = pa_context_get_state(m_context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    m_ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
  }

  ~PulseSession() {
    if (m_context != nullptr) {
      pa_context_disconnect(m_context);
      pa_context_unref(m_context);
    }
    pa_mainloop_free(m_loop);
  }

  PulseSession(const PulseSession&) = delete;
  PulseSession& operator=(const PulseSession&) = delete;

  bool ready() const { return m_ready; }

  struct Module {
    std::uint32_t index;
    std::string name;
    std::string argument;
  };

  std::vector<Module> Modules() {
    std::vector<Module> modules;
    Wait(pa_context_get_module_info_list(
        m_context,
        [](pa_context*, const pa_module_info* info, int, void* data) {
          if (info != nullptr) {
            static_cast<std::vector<Module>*>(data)->push_back(
                {info->index, info->name != nullptr ? info->name : "",
                 info->argument != nullptr ? info->argument : ""});
          }
        },
        &modules));
    return modules;
  }

  // The module's index, or PA_INVALID_INDEX.
  std::uint32_t Load(const std::string& name, const std::string& argument) {
    std::uint32_t index = PA_INVALID_INDEX;
    Wait(pa_context_load_module(
        m_context, name.c_str(), argument.c_str(),
        [](pa_context*, std::uint32_t loaded, void* data) { *static_cast<std::uint32_t*>(data) = loaded; },
        &index));
    if (index == PA_INVALID_INDEX) {
      LogWarning(LogCategory::Audio, "the sound server refused " + name + " " + argument + ": " +
                                         pa_strerror(pa_context_errno(m_context)));
    }
    return index;
  }

  void Unload(std::uint32_t index) { Wait(pa_context_unload_module(m_context, index, nullptr, nullptr)); }

  struct ServerInfo {
    int rate = 0;
    std::string defaultSource;
  };

  ServerInfo Server() {
    ServerInfo server;
    Wait(pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* data) {
          auto* out = static_cast<ServerInfo*>(data);
          if (info != nullptr) {
            out->rate = static_cast<int>(info->sample_spec.rate);
            out->defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
          }
        },
        &server));
    return server;
  }

private:
  void Wait(pa_operation* operation) {
    if (operation == nullptr) {
      return;
    }
    RunUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    pa_operation_cancel(operation);  // harmless once done; stops callbacks after a timeout
    pa_operation_unref(operation);
  }

  void RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kServerTimeout;
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || pa_mainloop_prepare(m_loop, static_cast<int>(left.count())) < 0 ||
          pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0) {
        return;
      }
    }
  }

  pa_mainloop* m_loop;
  pa_context* m_context = nullptr;
  bool m_ready = false;
};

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

class PulseVoiceDevices final : public VoiceDevices {
public:
  bool Available() override { return PulseSession().ready(); }

  bool Create() override {
    PulseSession session;
    if (!session.ready()) {
      LogWarning(LogCategory::Audio, "no sound server to make the virtual microphone on");
      return false;
    }
    RemoveFrom(session, false);
    const std::string sink = kSinkName;
    const std::uint32_t output = session.Load(
        "module-null-sink",
        "sink_name=" + sink + " sink_properties=device.description=" + std::string(kVirtualOutputName));
    if (output == PA_INVALID_INDEX) {
      return false;
    }
    const std::uint32_t microphone =
        session.Load("module-remap-source", std::string("source_name=") + kSourceName + " master=" + sink +
                                                ".monitor source_properties='device.description=\"" +
                                                std::string(kVirtualMicrophoneName) + "\"'");
    if (microphone == PA_INVALID_INDEX) {
      session.Unload(output);
      return false;
    }
    LogInfo(LogCategory::Audio, "virtual microphone made");
    return true;
  }

  void Remove() override {
    PulseSession session;
    if (session.ready()) {
      RemoveFrom(session, false);
    }
  }

  bool MixMicrophone(bool on) override {
    PulseSession session;
    if (!session.ready()) {
      return false;
    }
    RemoveFrom(session, true);
    if (!on) {
      return true;
    }
    const std::string source = session.Server().defaultSource;
    // The board's own microphone, or its sink's monitor, would feed it back.
    if (source.empty() || source == kSourceName || source.rfind(kSinkName, 0) == 0) {
      LogWarning(LogCategory::Audio,
                 "no microphone of the user's to mix in: the default is \"" + source + "\"");
      return false;
    }
    return session.Load("module-loopback",
                        "source=" + source + " sink=" + std::string(kSinkName) +
                            " latency_msec=20 source_dont_move=true sink_dont_move=true") != PA_INVALID_INDEX;
  }

  int ServerRate() override {
    PulseSession session;
    return session.ready() ? session.Server().rate : 0;
  }

private:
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
