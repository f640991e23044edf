// From a hotkey press to the first sample of the slot's file in the device
// buffer, through the hotkey service, the dispatch table and the engine, as
// in the board. Two runs: an XTest key press through the X server and the
// X11 back-end's event filter; then the desktop's GlobalShortcuts portal,
// played by the stand-in of tests/support/fake_portal.py on a private session
// bus, from its Activated signal (stamped just before it goes out) through
// QtDBus. Needs an X display; the device is SDL's dummy driver with a
// 256-frame period.
//
// With --kde it runs instead inside the KDE Plasma session that
// tests/kde/with_kde.sh makes (KWin headless, kglobalaccel inside it,
// xdg-desktop-portal-kde and xdg-desktop-portal): the real portal binds the
// hotkeys and each press is a key pressed through KWin's fake input, stamped
// just before its first event goes out. It also notes when kglobalaccel's
// globalShortcutPressed and the portal's Activated reach this process, to
// tell where the time goes.
#include "bench/press_to_sound.h"
#include "hotkeys/hotkey_service.h"
#include "hotkeys/platform/portal/portal_hotkey_backend.h"
#include "tests/support/private_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef TAVRIK_KDE_FAKE_INPUT
#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#endif

namespace {

using tavrik::bench::Clock;
using tavrik::bench::Median;
using tavrik::bench::NowMs;
using tavrik::bench::P99;
using tavrik::bench::Presses;
using tavrik::bench::WhileTheLoopRuns;

constexpr int kPresses = 240;
constexpr int kKdePresses = 150;

#ifdef TAVRIK_KDE_FAKE_INPUT
// A keyboard through KWin's org_kde_kwin_fake_input, on one connection kept
// for the whole run; evdev key codes.
class FakeKeyboard {
public:
  FakeKeyboard() {
    m_display = wl_display_connect(nullptr);
    if (m_display == nullptr) {
      return;
    }
    m_registry = wl_display_get_registry(m_display);
    static const wl_registry_listener listener = {
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
          if (std::string(interface) == org_kde_kwin_fake_input_interface.name && version >= 4) {
            static_cast<FakeKeyboard*>(data)->m_input = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
          }
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(m_registry, &listener, this);
    wl_display_roundtrip(m_display);
    if (m_input != nullptr) {
      org_kde_kwin_fake_input_authenticate(m_input, "tavrik bench", "press hotkeys");
      wl_display_roundtrip(m_display);
    }
  }
  ~FakeKeyboard() {
    if (m_input != nullptr) {
      org_kde_kwin_fake_input_destroy(m_input);
    }
    if (m_registry != nullptr) {
      wl_registry_destroy(m_registry);
    }
    if (m_display != nullptr) {
      wl_display_disconnect(m_display);
    }
  }
  FakeKeyboard(const FakeKeyboard&) = delete;
  FakeKeyboard& operator=(const FakeKeyboard&) = delete;

  bool ready() const { return m_input != nullptr; }

  // As Tap: both keys down, then up; returns when the first event set off.
  double Tap(unsigned modifier, unsigned key) {
    const double pressed = NowMs();
    org_kde_kwin_fake_input_keyboard_key(m_input, modifier, 1);
    org_kde_kwin_fake_input_keyboard_key(m_input, key, 1);
    wl_display_flush(m_display);
    org_kde_kwin_fake_input_keyboard_key(m_input, key, 0);
    org_kde_kwin_fake_input_keyboard_key(m_input, modifier, 0);
    wl_display_roundtrip(m_display);
    return pressed;
  }

private:
  wl_display* m_display = nullptr;
  wl_registry* m_registry = nullptr;
  org_kde_kwin_fake_input* m_input = nullptr;
};
#endif

// When each hop's signal for slot 1 passed the bus, from a dbus-monitor log
// (its stamps are CLOCK_REALTIME; `offset` is realtime minus NowMs):
// kglobalaccel's globalShortcutPressed, the KDE back-end's Activated to
// xdg-desktop-portal, the portal's Activated to the board.
struct Hops {
  std::vector<double> kglobalaccel, backend, portal;
};

Hops ReadHops(const std::string& log, double offset) {
  Hops hops;
  std::FILE* file = std::fopen(log.c_str(), "r");
  if (file == nullptr) {
    return hops;
  }
  char line[4096];
  std::vector<double>* list = nullptr;
  double at = 0.0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const std::string text = line;
    if (text.rfind("signal ", 0) == 0) {
      list = nullptr;
      const auto time = text.find("time=");
      at = time == std::string::npos ? 0.0 : std::atof(text.c_str() + time + 5) * 1000.0 - offset;
      if (text.find("member=globalShortcutPressed") != std::string::npos) {
        list = &hops.kglobalaccel;
      } else if (text.find("interface=org.freedesktop.impl.portal.GlobalShortcuts; member=Activated") !=
                 std::string::npos) {
        list = &hops.backend;
      } else if (text.find("interface=org.freedesktop.portal.GlobalShortcuts; member=Activated") !=
                 std::string::npos) {
        list = &hops.portal;
      }
    } else if (list != nullptr && text.find("string \"slot-1\"") != std::string::npos) {
      list->push_back(at);
      list = nullptr;
    } else if (text.rfind("method ", 0) == 0 || text.rfind("method return", 0) == 0) {
      list = nullptr;
    }
  }
  std::fclose(file);
  return hops;
}

// The median of (first stamp in `later` at or after each of `from`) minus it.
double MedianStep(const std::vector<double>& from, const std::vector<double>& later) {
  std::vector<double> steps;
  for (const double start : from) {
    const auto next = std::lower_bound(later.begin(), later.end(), start);
    if (next != later.end() && *next - start < 1000.0) {
      steps.push_back(*next - start);
    }
  }
  if (steps.empty()) {
    return -1.0;
  }
  std::sort(steps.begin(), steps.end());
  return steps[steps.size() / 2];
}

// Whether the portal has bound the play and the stop hotkey, within 15 s.
bool BindsBoth(const tavrik::DispatchTable& table) {
  const auto bound = [&table](int entry) {
    const auto answer = table.Answer(entry);
    return answer && answer->state == tavrik::HotkeyOutcome::State::Bound;
  };
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!(bound(0) && bound(60)) && Clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return bound(0) && bound(60);
}

// The presses through the real KDE portal; prints its figures, the hops'
// medians and a last line "kde median_ms=... p99_ms=...".
int RunUnderKde(tavrik::DispatchTable& table, const std::string& run) {
#ifdef TAVRIK_KDE_FAKE_INPUT
  constexpr unsigned kCtrl = 29, kF6 = 64, kF12 = 88;
  FakeKeyboard keyboard;
  if (!keyboard.ready()) {
    std::fprintf(stderr, "KWin offers no fake input (WAYLAND_DISPLAY?)\n");
    return 1;
  }
  tavrik::HotkeyService service(tavrik::CreatePortalHotkeyBackend());
  tavrik::RegisterAllHotkeys(service, table, run);
  if (!BindsBoth(table)) {
    std::fprintf(stderr, "the KDE portal did not bind Ctrl+F6 and Ctrl+F12\n");
    return 1;
  }
  // Every signal that names a shortcut, as it passes the bus.
  const std::string log = run + "/signals.log";
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const pid_t monitor = fork();
  if (monitor == 0) {
    std::freopen(log.c_str(), "w", stdout);
    execlp("dbus-monitor", "dbus-monitor", "--address", address,
           "type='signal',member='globalShortcutPressed'", "type='signal',member='Activated'",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  const double offset =
      static_cast<double>(real.tv_sec) * 1000.0 + static_cast<double>(real.tv_nsec) / 1e6 - NowMs();
  const Presses presses = WhileTheLoopRuns([&keyboard] {
    return tavrik::bench::Measure(
        [&keyboard] {
          keyboard.Tap(kCtrl, kF12);
          // The stop crosses the same hops; it must have arrived before the
          // next play.
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
        },
        [&keyboard] { return keyboard.Tap(kCtrl, kF6); }, kKdePresses);
  });
  const std::vector<double>& latencies = presses.sorted;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(monitor, SIGTERM);
  waitpid(monitor, nullptr, 0);
  const Hops hops = ReadHops(log, offset);
  std::printf(
      "KDE Plasma 5.27 portal (KWin fake input): median %.2f ms, p99 %.2f ms, max %.2f ms, %zu presses\n",
      Median(latencies), P99(latencies), latencies.back(), latencies.size());
  std::printf(
      "hops (medians, as the signals passed the bus; %zu/%zu/%zu seen): press -> kglobalaccel %.2f ms, "
      "-> KDE back-end's Activated %.2f ms, -> portal's Activated %.2f ms; portal's Activated -> first "
      "sample %.2f ms\n",
      hops.kglobalaccel.size(), hops.backend.size(), hops.portal.size(),
      MedianStep(presses.pressedAt, hops.kglobalaccel), MedianStep(hops.kglobalaccel, hops.backend),
      MedianStep(hops.backend, hops.portal), [&] {
        std::vector<double> sounds;
        for (std::size_t i = 0; i < presses.pressedAt.size(); ++i) {
          sounds.push_back(presses.pressedAt[i] + presses.inOrder[i]);
        }
        return MedianStep(hops.portal, sounds);
      }());
  std::printf("kde median_ms=%.2f p99_ms=%.2f\n", Median(latencies), P99(latencies));
  return 0;
#else
  (void)table;
  (void)run;
  std::fprintf(stderr, "built without KWin's fake input (wayland-client, plasma-wayland-protocols)\n");
  return 1;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool kde = argc > 1 && std::string(argv[1]) == "--kde";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Under KDE no window is needed, and the session's bus is the one to use.
  setenv("QT_QPA_PLATFORM", kde ? "offscreen" : "xcb", 1);
  // The board's session bus for the portal run, set before Qt looks for one.
  std::unique_ptr<tavrik::test::PrivateBus> privateBus;
  if (!kde) {
    privateBus = std::make_unique<tavrik::test::PrivateBus>();
    if (privateBus->address().empty()) {
      std::fprintf(stderr, "no private session bus (dbus-daemon)\n");
      return 1;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus->address().c_str(), 1);
  }
  QGuiApplication application(argc, argv);
  // Ctrl+F9 plays slot 1 and Ctrl+F10 stops; under KDE, where both are
  // KWin's own, Ctrl+F6 and Ctrl+F12.
  tavrik::bench::PressBench bench("hotkey", kde ? 117 : tavrik::bench::kPlayKeyCode,
                                  kde ? 123 : tavrik::bench::kStopKeyCode);
  if (!bench.ready()) {
    return 1;
  }
  if (kde) {
    return RunUnderKde(bench.table(), bench.run());
  }
  const Presses x11 = tavrik::bench::MeasureX11Hotkeys(bench, kPresses);
  if (x11.sorted.empty()) {
    return 1;
  }

  // The same hotkeys, bound by the stand-in desktop portal.
  Presses portal;
  {
    tavrik::test::PrivateBus& bus = *privateBus;
    if (!bus.StartPortal()) {
      std::fprintf(stderr, "the stand-in portal did not start (python3-dbus?)\n");
      return 1;
    }
    tavrik::HotkeyService service(tavrik::CreatePortalHotkeyBackend());
    tavrik::RegisterAllHotkeys(service, bench.table(), bench.run());
    if (!BindsBoth(bench.table())) {
      std::fprintf(stderr, "the stand-in portal did not bind the hotkeys\n");
      return 1;
    }
    // The stand-in stamps each Activated just before it goes out, on the
    // same clock (CLOCK_MONOTONIC) as NowMs.
    portal = WhileTheLoopRuns([&bus] {
      return tavrik::bench::Measure([&bus] { bus.Activate("stop"); },
                                    [&bus] { return bus.Activate("slot-1"); }, kPresses);
    });
  }

  const double period = tavrik::bench::CallbackIntervalMs();
  std::printf("Hotkey press to first sample, %zu presses a run, SDL dummy driver, 256-frame period\n",
              x11.sorted.size());
  std::printf("X11 (XTest press): median %.2f ms, p99 %.2f ms, max %.2f ms\n", Median(x11.sorted),
              P99(x11.sorted), x11.sorted.back());
  std::printf("portal (stand-in's Activated): median %.2f ms, p99 %.2f ms, max %.2f ms\n",
              Median(portal.sorted), P99(portal.sorted), portal.sorted.back());
  std::printf("callback interval %.2f ms\n", period);
  std::printf("hotkey median_ms=%.2f p99_ms=%.2f period_ms=%.2f portal_median_ms=%.2f portal_p99_ms=%.2f\n",
              Median(x11.sorted), P99(x11.sorted), period, Median(portal.sorted), P99(portal.sorted));
  return 0;
}
