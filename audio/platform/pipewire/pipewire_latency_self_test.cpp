#include "audio/platform/pipewire/pipewire_latency_self_test.h"

#include "audio/click_onset.h"
#include "audio/platform/pipewire/pipewire_capture.h"

#include <atomic>
#include <ctime>
#include <filesystem>

namespace tavrik {

namespace {

// Low enough for a click at the lowest volume (0.8 at 1 %); the virtual
// microphone is digital silence between clicks.
constexpr float kThreshold = 0.004f;
constexpr int kRate = 48000;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Written by the capture's real-time thread, read by the interface thread.
struct Ear {
  ClickOnsets onsets{kRate, kThreshold, kRate* ClickOnsets::kQuietMs / 1000};
  std::atomic<std::int64_t> armedAt{0};  // 0: not listening
  std::atomic<std::int64_t> heardAt{0};
  std::atomic<int> period{0};

  void Hear(const PipeWireCapture::Buffer& buffer) {
    if (buffer.samples == nullptr || buffer.frames == 0) {
      return;
    }
    period.store(buffer.frames);
    const int onset = onsets.Feed(buffer.samples, buffer.frames);
    const std::int64_t armed = armedAt.load();
    if (onset < 0 || armed == 0 || heardAt.load() != 0) {
      return;
    }
    const std::int64_t at = onsets.SampleTimeNs(buffer.cycleStartNs, onset);
    if (at >= armed) {
      heardAt.store(at);
    }
  }
};

class GraphSelfTest final : public LatencySelfTest {
public:
  explicit GraphSelfTest(std::string click) : m_click(std::move(click)) {}
  ~GraphSelfTest() override {
    m_capture.reset();  // no more buffers once this returns
    if (m_capture == nullptr && m_ownsClick) {
      std::error_code ignored;
      std::filesystem::remove(m_click, ignored);
    }
  }

  bool Start(const std::string& node, std::string* error) {
    PipeWireCapture::Options options;
    options.name = "tavrik_self_test";
    options.target = node;
    options.rate = kRate;
    options.passive = true;
    m_capture = PipeWireCapture::Start(
        options, [ear = &m_ear](const PipeWireCapture::Buffer& buffer) { ear->Hear(buffer); }, error);
    m_ownsClick = m_capture != nullptr;
    return m_ownsClick;
  }

  const std::string& click() const override { return m_click; }
  bool Ready() const override { return m_capture->Linked(); }

  void Arm() override {
    m_ear.heardAt.store(0);
    m_armedAt = MonotonicNs();
    m_ear.armedAt.store(m_armedAt);
  }

  std::optional<double> HeardMs() const override {
    const std::int64_t heard = m_ear.heardAt.load();
    if (heard == 0) {
      return std::nullopt;
    }
    return static_cast<double>(heard - m_armedAt) / 1e6;
  }

  void Disarm() override { m_ear.armedAt.store(0); }
  int periodFrames() const override { return m_ear.period.load(); }
  int rate() const override { return kRate; }

private:
  std::string m_click;
  Ear m_ear;
  std::unique_ptr<PipeWireCapture> m_capture;  // feeds m_ear until it goes
  std::int64_t m_armedAt = 0;
  bool m_ownsClick = false;
};

}  // namespace

std::unique_ptr<LatencySelfTest> ListenThroughPipeWire(const std::string& click, const std::string& node,
                                                       std::string* error) {
  auto test = std::make_unique<GraphSelfTest>(click);
  if (!test->Start(node, error)) {
    return nullptr;  // the click stays with the caller
  }
  return test;
}

}  // namespace tavrik
