#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrik {

// One short connection to the server of the PulseAudio protocol (PulseAudio
// itself, or PipeWire's pipewire-pulse), driven on the calling thread. It
// never starts a server. Each wait (the connection, and every call) ends
// after `timeout`.
class PulseSession {
public:
  explicit PulseSession(std::chrono::milliseconds timeout = std::chrono::seconds(2));
  ~PulseSession();
  PulseSession(const PulseSession&) = delete;
  PulseSession& operator=(const PulseSession&) = delete;

  bool ready() const { return m_ready; }

  struct Module {
    std::uint32_t index;
    std::string name;
    std::string argument;
  };
  std::vector<Module> Modules();

  // The module's index, or PA_INVALID_INDEX.
  std::uint32_t Load(const std::string& name, const std::string& argument);
  void Unload(std::uint32_t index);

  struct ServerInfo {
    bool answered = false;
    int rate = 0;
    std::string defaultSource;
    std::string name;  // "pulseaudio", or "PulseAudio (on PipeWire 0.3.65)" on pipewire-pulse
    // Drawn afresh at every start of the server: a server that restarted
    // has another.
    std::uint32_t cookie = 0;
  };
  ServerInfo Server();

private:
  void Wait(pa_operation* operation);
  void RunUntil(const std::function<bool()>& done);

  std::chrono::milliseconds m_timeout;
  pa_mainloop* m_loop;
  pa_context* m_context = nullptr;
  bool m_ready = false;
};

}  // namespace tavrik
