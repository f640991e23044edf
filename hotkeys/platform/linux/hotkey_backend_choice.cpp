// Linux has two ways to system-wide hotkeys, chosen once at start: the
// desktop's GlobalShortcuts portal in a Wayland session, X11 grabs otherwise.
// The board's windows stay on X11 (XWayland in a Wayland session) either way.
#include "hotkeys/platform/linux/hotkey_backend_choice.h"

#include "hotkeys/hotkey_service.h"
#include "hotkeys/platform/portal/portal_hotkey_backend.h"
#include "hotkeys/platform/x11/x11_hotkey_backend.h"
#include "log/log.h"

#include <QByteArray>
#include <QGuiApplication>

namespace tavrik {
namespace {

// Long enough for a portal that the bus starts on demand; a bus without one
// answers at once.
constexpr int kPortalTimeoutMs = 2000;

// A platform without hotkeys: every registration is refused.
class NoHotkeyBackend final : public HotkeyBackend {
public:
  bool Register(int, const KeyCombination&, const HotkeyName&) override { return false; }
  void Unregister(int) override {}
  void SetPressHandler(std::function<void(int)>) override {}
  HotkeyReach Reach() const override { return HotkeyReach::Nowhere; }
};

HotkeySession ThisSession(std::string_view forcedSetting) {
  HotkeySession session;
  // The variable is for tests and for a desktop that misbehaves: it wins over
  // the setting.
  const QByteArray forced = qgetenv("TAVRIK_HOTKEYS");
  session.forced = !forced.isEmpty() ? forced.toStdString() : std::string(forcedSetting);
  session.wayland =
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
  session.x11 = HasX11Connection();
  return session;
}

void SayWhich(HotkeyBackendKind kind, const HotkeySession& session) {
  const std::string why = session.forced == "portal" || session.forced == "x11" || session.forced == "none"
                              ? " (forced: " + session.forced + ")"
                              : std::string();
  switch (kind) {
    case HotkeyBackendKind::Portal:
      LogInfo(LogCategory::Hotkeys, "hotkeys through the desktop's GlobalShortcuts portal" + why);
      break;
    case HotkeyBackendKind::X11:
      if (session.wayland) {
        LogWarning(LogCategory::Hotkeys,
                   "hotkeys limited: this Wayland desktop offers no GlobalShortcuts portal, so the X11 grabs"
                   " fire only while an X11 window has the keyboard focus" +
                       why);
      } else {
        LogInfo(LogCategory::Hotkeys, "hotkeys through X11 grabs" + why);
      }
      break;
    case HotkeyBackendKind::None:
      LogWarning(LogCategory::Hotkeys,
                 "no global hotkeys: neither an X server nor the desktop's portal" + why);
      break;
  }
}

}  // namespace

HotkeyBackendKind ChooseHotkeyBackend(const HotkeySession& session,
                                      const std::function<unsigned()>& portalVersion) {
  if (session.forced == "portal") {
    return HotkeyBackendKind::Portal;
  }
  if (session.forced == "x11") {
    return HotkeyBackendKind::X11;
  }
  if (session.forced == "none") {
    return HotkeyBackendKind::None;
  }
  if (session.wayland && portalVersion() >= 1) {
    return HotkeyBackendKind::Portal;
  }
  return session.x11 ? HotkeyBackendKind::X11 : HotkeyBackendKind::None;
}

std::unique_ptr<HotkeyBackend> CreateHotkeyBackend(std::string_view forced) {
  const HotkeySession session = ThisSession(forced);
  // The portal learns who speaks before anything else is asked of it.
  const auto contactPortal = [] {
    RegisterWithPortal(QGuiApplication::desktopFileName().toStdString(), kPortalTimeoutMs);
  };
  const HotkeyBackendKind kind = ChooseHotkeyBackend(session, [&] {
    contactPortal();
    return GlobalShortcutsVersion(kPortalTimeoutMs);
  });
  SayWhich(kind, session);
  switch (kind) {
    case HotkeyBackendKind::Portal:
      contactPortal();
      return CreatePortalHotkeyBackend();
    case HotkeyBackendKind::X11:
      return CreateX11HotkeyBackend(session.wayland ? HotkeyReach::X11WindowsOnly : HotkeyReach::Everywhere);
    case HotkeyBackendKind::None:
      break;
  }
  return std::make_unique<NoHotkeyBackend>();
}

}  // namespace tavrik
