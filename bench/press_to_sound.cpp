/*
 * Measures how long a key press takes to reach the first non-zero sample in the device buffer. The
 * PressBench constructor writes a temporary run folder holding a tone and its hotkey settings,
 * opens the engine with a 256-frame period and OnMix as its post-mix hook, and sends play and stop
 * requests through Carry. Measure arms the hook, calls the press function, then polls the atomics
 * that OnMix and Carry stamp. WhileTheLoopRuns runs that work on its own thread while the Qt event
 * loop delivers hotkeys. MeasureX11Hotkeys registers the hotkeys and presses them through XTest.
 */
#include "bench/press_to_sound.h"

#include "hotkeys/hotkey_service.h"
#include "hotkeys/platform/x11/x11_hotkey_backend.h"
#include "settings/setting_registry.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

// Last: Xlib's macros would break the Qt headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tavrik::bench {

namespace {

// Both the tone file and the device use this rate, so one second of tone is 44100 frames.
constexpr int kRate = 44100;

// These are shared by the device callback, the measuring thread and the interface thread. Measure
// sets g_armed; OnMix clears it on the first sound, and Measure clears it after a timeout.
std::atomic<bool> g_armed{false};
std::atomic<double> g_soundAt{0.0};
std::atomic<double> g_carriedAt{0.0};
std::atomic<double> g_lastCallback{0.0};
std::atomic<double> g_intervalSum{0.0};
std::atomic<long> g_callbacks{0};

// The device callback's hook, after each mix: the first non-zero sample
// of an armed press stamps it.
void OnMix(const float* samples, int frames) {
  const double now = NowMs();
  const double previous = g_lastCallback.exchange(now);
  // Only gaps under 50 ms are counted, so a stall or the wait before the first callback does not
  // skew the mean interval.
  if (previous > 0.0 && now - previous < 50.0) {
    g_intervalSum.store(g_intervalSum.load() + now - previous);
    g_callbacks.fetch_add(1);
  }
  if (!g_armed.load()) {
    return;
  }
  // The samples are interleaved stereo, two floats a frame.
  for (int i = 0; i < frames * 2; ++i) {
    if (samples[i] != 0.0f) {
      g_soundAt.store(now);
      g_armed.store(false);
      return;
    }
  }
}

void WriteTone(const std::string& path) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // The phase offset of 0.7 makes the first sample 0.5·sin(0.7) ≈ 0.32 rather than 0, so OnMix
  // fires on the tone's very first frame.
  std::vector<float> tone(kRate * 2);
  for (int i = 0; i < kRate; ++i) {
    tone[static_cast<std::size_t>(i) * 2] = tone[static_cast<std::size_t>(i) * 2 + 1] =
        static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * i / kRate + 0.7));
  }
  sf_writef_float(file, tone.data(), kRate);
  sf_close(file);
}

void Tap(Display* display, KeyCode modifier, KeyCode key) {
  // The press is flushed before the release, so the server sees Ctrl held while the key goes down.
  XTestFakeKeyEvent(display, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XFlush(display);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XTestFakeKeyEvent(display, modifier, False, CurrentTime);
  XFlush(display);
}

}  // namespace

double NowMs() {
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

Presses Measure(const std::function<void()>& stop, const std::function<double()>& press, int presses) {
  Presses run;
  // A fixed seed repeats the same phases on every run. Delays of up to 5.3 ms cover most of one
  // 256-frame period (256/44100 ≈ 5.8 ms).
  std::mt19937 random(7);
  std::uniform_int_distribution<int> phase(0, 5300);
  for (int i = 0; i < presses; ++i) {
    stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
    // Both stamps are cleared before arming, so a value from the previous press cannot be read as
    // this one's.
    g_soundAt.store(0.0);
    g_carriedAt.store(0.0);
    g_armed.store(true);
    const double pressed = press();
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (g_soundAt.load() == 0.0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    g_armed.store(false);
    // When no sound is heard, or press returned 0, the press is recorded as 2000 ms.
    run.inOrder.push_back(g_soundAt.load() > 0.0 && pressed > 0.0 ? g_soundAt.load() - pressed : 2000.0);
    run.pressedAt.push_back(pressed);
    const double carried = g_carriedAt.load();
    run.carried.push_back(carried > 0.0 && pressed > 0.0 ? carried - pressed : 2000.0);
  }
  run.sorted = run.inOrder;
  std::sort(run.sorted.begin(), run.sorted.end());
  // carried is sorted on its own, so its entries no longer line up with inOrder.
  std::sort(run.carried.begin(), run.carried.end());
  return run;
}

Presses WhileTheLoopRuns(const std::function<Presses()>& measure) {
  Presses run;
  std::thread presser([&] {
    run = measure();
    // The quit call is queued, so it runs on the loop's thread; if measure ends before exec
    // starts, the call waits in the queue until the loop runs.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QGuiApplication::exec();
  presser.join();
  return run;
}

double Median(const std::vector<double>& sorted) {
  // For an even count this takes the upper middle: with 4 values it takes index 2.
  return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
}

double P99(const std::vector<double>& sorted) {
  // With 200 values this takes index 198; the min keeps small counts in range, so 1 value gives
  // index 0.
  return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

double CallbackIntervalMs() {
  return g_callbacks.load() > 0 ? g_intervalSum.load() / static_cast<double>(g_callbacks.load()) : 0.0;
}

PressBench::PressBench(const char* name, int playKeyCode, int stopKeyCode) {
  std::string folderTemplate = std::string("/tmp/tavrik-") + name + "XXXXXX";
  m_run = mkdtemp(folderTemplate.data());
  mkdir((m_run + "/data").c_str(), 0755);
  const std::string sound = m_run + "/tone.wav";
  WriteTone(sound);
  // Hotkey entry 0 plays and entry 60 stops; MeasureX11Hotkeys checks those same two entries.
  WriteTextSetting(m_run, Setting::SlotPath, 1, sound);
  WriteNumberSetting(m_run, Setting::HotkeyModifier, 0, 1);  // Ctrl
  WriteNumberSetting(m_run, Setting::HotkeyKeyCode, 0, playKeyCode);
  WriteNumberSetting(m_run, Setting::HotkeyModifier, 60, 1);
  WriteNumberSetting(m_run, Setting::HotkeyKeyCode, 60, stopKeyCode);

  AudioLibraryOptions options;
  options.periodFrames = 256;
  options.postMixHook = OnMix;
  auto library = CreateAudioLibrary(options);
  // On failure the constructor returns with m_library null, which makes ready() false.
  if (!library->Init(kDefaultDevice, kRate)) {
    std::fprintf(stderr, "cannot open the dummy device\n");
    return;
  }
  m_library = std::move(library);
  m_engine = std::make_unique<PlaybackEngine>(*m_library);
  m_engine->SetVolume(1.0f);
  m_slots = std::make_unique<SlotTable>(m_run, *m_engine);
  HotkeyActions actions;
  actions.press = [this](const BoardRequest& request) { Carry(request); };
  m_table = std::make_unique<DispatchTable>(std::move(actions));
}

PressBench::~PressBench() {
  // The users of the library are destroyed before the library is freed.
  m_table.reset();
  m_slots.reset();
  m_engine.reset();
  if (m_library != nullptr) {
    m_library->Free();
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_run, ignored);
}

RequestReply PressBench::Carry(const BoardRequest& request) {
  if (request.kind == RequestKind::PlaySlot) {
    // The stamp is taken before PlaySlot, so carried covers only the time up to the handoff.
    g_carriedAt.store(NowMs());
    m_slots->PlaySlot(request.number);
  } else if (request.kind == RequestKind::Stop) {
    m_engine->StopPlayback();
  }
  return {RequestOutcome::Done, {}, {}};
}

Presses MeasureX11Hotkeys(PressBench& bench, int presses) {
  HotkeyService service(CreateX11HotkeyBackend(HotkeyReach::Everywhere));
  RegisterAllHotkeys(service, bench.table(), bench.run());
  // An identifier of 0 means that entry's hotkey did not register.
  if (bench.table().Identifier(0) == 0 || bench.table().Identifier(60) == 0) {
    std::fprintf(stderr, "the hotkeys could not be registered (no X11 display?)\n");
    return {};
  }
  return WhileTheLoopRuns([presses] {
    // The presser thread opens its own display connection.
    Display* display = XOpenDisplay(nullptr);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode play = XKeysymToKeycode(display, XK_F9);
    const KeyCode stop = XKeysymToKeycode(display, XK_F10);
    auto run = Measure([&] { Tap(display, control, stop); },
                       [&] {
                         const double pressed = NowMs();
                         Tap(display, control, play);
                         return pressed;
                       },
                       presses);
    XCloseDisplay(display);
    return run;
  });
}

}  // namespace tavrik::bench
