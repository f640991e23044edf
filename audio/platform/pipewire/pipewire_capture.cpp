#include "audio/platform/pipewire/pipewire_capture.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <cerrno>
#include <cstring>

namespace tavrik {

namespace {

class GraphCapture final : public PipeWireCapture {
public:
  explicit GraphCapture(Handler handler) : m_handler(std::move(handler)) {}
  ~GraphCapture() override { Close(); }

  GraphCapture(const GraphCapture&) = delete;
  GraphCapture& operator=(const GraphCapture&) = delete;

  bool Open(const Options& options, std::string* error);

  void SetActive(bool active) override {
    pw_thread_loop_lock(m_loop);
    pw_stream_set_active(m_stream, active);
    pw_thread_loop_unlock(m_loop);
  }

  bool Linked() const override { return m_linked.load(); }

  // The graph's real-time thread.
  static void OnProcess(void* data);
  // The loop thread.
  static void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param);

private:
  void Close();

  Handler m_handler;
  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  pw_stream* m_stream = nullptr;
  spa_hook m_streamListener{};
  std::atomic<bool> m_linked{false};
};

const pw_stream_events kStreamEvents = {.version = PW_VERSION_STREAM_EVENTS,
                                        .param_changed = &GraphCapture::OnParamChanged,
                                        .process = &GraphCapture::OnProcess};

void GraphCapture::OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
  // A format comes only with a link to a node that plays.
  if (id == SPA_PARAM_Format) {
    static_cast<GraphCapture*>(data)->m_linked.store(param != nullptr);
  }
}

bool GraphCapture::Open(const Options& options, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error != nullptr) {
      *error = why;
    }
    return false;
  };
  pw_init(nullptr, nullptr);
  m_loop = pw_thread_loop_new("tavrik-capture", nullptr);
  if (m_loop == nullptr) {
    return fail("no PipeWire loop");
  }
  m_context = pw_context_new(pw_thread_loop_get_loop(m_loop),
                             pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (m_context == nullptr || pw_thread_loop_start(m_loop) != 0) {
    return fail("no PipeWire context");
  }
  pw_thread_loop_lock(m_loop);
  struct Unlock {
    pw_thread_loop* loop;
    ~Unlock() { pw_thread_loop_unlock(loop); }
  } unlock{m_loop};
  m_core = pw_context_connect(m_context, nullptr, 0);
  if (m_core == nullptr) {
    return fail(std::string("no PipeWire server: ") + std::strerror(errno));
  }
  pw_properties* properties = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production",
      PW_KEY_NODE_NAME, options.name.c_str(), PW_KEY_NODE_LATENCY, "2048/48000", PW_KEY_TARGET_OBJECT,
      options.target.c_str(), PW_KEY_STREAM_CAPTURE_SINK, options.sinkMonitor ? "true" : "false",
      PW_KEY_NODE_PASSIVE, options.passive ? "true" : "false", nullptr);
  m_stream = pw_stream_new(m_core, options.name.c_str(), properties);
  if (m_stream == nullptr) {
    return fail("no capture stream");
  }
  pw_stream_add_listener(m_stream, &m_streamListener, &kStreamEvents, this);
  std::uint8_t podBuffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
  spa_audio_info_raw format{};
  format.format = SPA_AUDIO_FORMAT_F32;
  format.channels = 1;
  format.rate = static_cast<std::uint32_t>(options.rate);
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
  if (pw_stream_connect(m_stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                     PW_STREAM_FLAG_RT_PROCESS),
                        params, 1) < 0) {
    return fail("the capture stream could not be connected");
  }
  return true;
}

void GraphCapture::Close() {
  if (m_loop == nullptr) {
    return;
  }
  pw_thread_loop_lock(m_loop);
  if (m_stream != nullptr) {
    // No process call comes after this.
    pw_stream_disconnect(m_stream);
    spa_hook_remove(&m_streamListener);
    pw_stream_destroy(m_stream);
    m_stream = nullptr;
  }
  if (m_core != nullptr) {
    pw_core_disconnect(m_core);
    m_core = nullptr;
  }
  pw_thread_loop_unlock(m_loop);
  pw_thread_loop_stop(m_loop);
  if (m_context != nullptr) {
    pw_context_destroy(m_context);
    m_context = nullptr;
  }
  pw_thread_loop_destroy(m_loop);
  m_loop = nullptr;
}

void GraphCapture::OnProcess(void* data) {
  auto* self = static_cast<GraphCapture*>(data);
  pw_buffer* buffer = pw_stream_dequeue_buffer(self->m_stream);
  if (buffer == nullptr) {
    return;
  }
  pw_time time{};
  pw_stream_get_time_n(self->m_stream, &time, sizeof time);
  const spa_data& d = buffer->buffer->datas[0];
  const auto* samples = static_cast<const float*>(d.data);
  const int frames = samples != nullptr ? static_cast<int>(d.chunk->size / sizeof(float)) : 0;
  self->m_handler(Buffer{samples, frames, time.now, time.ticks});
  pw_stream_queue_buffer(self->m_stream, buffer);
}

}  // namespace

std::unique_ptr<PipeWireCapture> PipeWireCapture::Start(const Options& options, Handler handler,
                                                        std::string* error) {
  auto capture = std::make_unique<GraphCapture>(std::move(handler));
  if (!capture->Open(options, error)) {
    return nullptr;
  }
  return capture;
}

}  // namespace tavrik
