#pragma once

#include "hotkeys/hotkey_service.h"

#include <functional>
#include <map>
#include <memory>

namespace tavrik {

// Class name of the hotkey thread's message-only window, which receives
// WM_HOTKEY; a test finds the window by it.
inline constexpr wchar_t kHotkeyWindowClass[] = L"TavrikHotkeyWindow";

// System-wide hotkeys on Windows. RegisterHotKey ties each hotkey to a
// message-only window that a thread of the back-end's own owns and serves
// with its own message loop, so a press is never lost while the
// user-interface thread sits in a modal loop (a menu, a message box, a window
// dragged by its frame). That thread posts each press to a second
// message-only window, owned by the thread that made the back-end (the
// user-interface thread), whose handler calls the press handler. Every
// method is called on that thread.
class WindowsHotkeyBackend final : public HotkeyBackend {
public:
  WindowsHotkeyBackend();
  ~WindowsHotkeyBackend() override;
  WindowsHotkeyBackend(const WindowsHotkeyBackend&) = delete;
  WindowsHotkeyBackend& operator=(const WindowsHotkeyBackend&) = delete;

  bool Register(int identifier, const KeyCombination& combination, const HotkeyName& name) override;
  void Unregister(int identifier) override;
  void SetPressHandler(std::function<void(int identifier)> handler) override;

  // The system's error code for the last refused Register
  // (ERROR_HOTKEY_ALREADY_REGISTERED, 1409, for a combination held
  // elsewhere); 0 after one that succeeded.
  unsigned long LastError() const { return m_lastError; }

private:
  struct Windows;  // the two windows and the hotkey thread

  void Deliver(int identifier);

  std::unique_ptr<Windows> m_windows;
  std::map<int, bool> m_registrations;  // identifier -> held by the system (false: no key)
  std::function<void(int)> m_handler;
  unsigned long m_lastError = 0;
};

}  // namespace tavrik
