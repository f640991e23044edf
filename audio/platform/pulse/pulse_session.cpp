/*
 * Drives one short-lived libpulse connection on the calling thread to list, load and unload
 * modules and to read the server's info. The constructor connects without autospawn and waits for
 * the context to settle. Each later call starts an operation and passes it to Wait, which pumps
 * the main loop through RunUntil until the operation stops running or the timeout passes.
 * PulseServerInstance opens such a session only to read the server's cookie.
 */
#include "audio/platform/pulse/pulse_session.h"
#include "audio/platform/pulse/pulse_server.h"

#include "log/log.h"

namespace tavrik {

PulseSession::PulseSession(std::chrono::milliseconds timeout)
    : m_timeout(timeout), m_loop(pa_mainloop_new()) {
  if (m_loop == nullptr) {
    return;
  }
  m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Tavrik");
  if (m_context == nullptr || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return;
  }
  // Stops once the context is ready or has failed or terminated. A timeout leaves it connecting,
  // so m_ready below stays false.
  RunUntil([this] {
    const pa_context_state_t state = pa_context_get_state(m_context);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  m_ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

PulseSession::~PulseSession() {
  if (m_context != nullptr) {
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
  }
  if (m_loop != nullptr) {
    pa_mainloop_free(m_loop);
  }
}

std::vector<PulseSession::Module> PulseSession::Modules() {
  std::vector<Module> modules;
  // The callback runs once per module, then once more with a null info at the end of the list,
  // which is skipped.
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

std::uint32_t PulseSession::Load(const std::string& name, const std::string& argument) {
  // Stays PA_INVALID_INDEX when the server refuses or the wait times out before the callback runs,
  // so both read as a refusal.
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

void PulseSession::Unload(std::uint32_t index) {
  Wait(pa_context_unload_module(m_context, index, nullptr, nullptr));
}

PulseSession::ServerInfo PulseSession::Server() {
  ServerInfo server;
  Wait(pa_context_get_server_info(
      m_context,
      [](pa_context*, const pa_server_info* info, void* data) {
        auto* out = static_cast<ServerInfo*>(data);
        // A null info means the query failed; answered stays false and the caller gets nothing.
        if (info != nullptr) {
          out->answered = true;
          out->rate = static_cast<int>(info->sample_spec.rate);
          out->defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
          out->name = info->server_name != nullptr ? info->server_name : "";
          out->cookie = info->cookie;
        }
      },
      &server));
  return server;
}

void PulseSession::Wait(pa_operation* operation) {
  if (operation == nullptr) {
    return;
  }
  RunUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  pa_operation_cancel(operation);  // harmless once done; stops callbacks after a timeout
  pa_operation_unref(operation);
}

void PulseSession::RunUntil(const std::function<bool()>& done) {
  // The deadline is counted from each call. A session that makes several calls can therefore spend
  // several timeouts in all.
  const auto deadline = std::chrono::steady_clock::now() + m_timeout;
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    // The time left goes to prepare in microseconds, so 1.5 ms left becomes 1500. Any loop error
    // ends the wait just as the deadline does, with done still false.
    if (left.count() <= 0 || pa_mainloop_prepare(m_loop, static_cast<int>(left.count())) < 0 ||
        pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0) {
      return;
    }
  }
}

std::optional<std::uint32_t> PulseServerInstance(std::chrono::milliseconds timeout) {
  PulseSession session(timeout);
  if (!session.ready()) {
    return std::nullopt;
  }
  const PulseSession::ServerInfo server = session.Server();
  // A connected server that gives no info within the timeout also yields nothing.
  return server.answered ? std::optional<std::uint32_t>(server.cookie) : std::nullopt;
}

}  // namespace tavrik
