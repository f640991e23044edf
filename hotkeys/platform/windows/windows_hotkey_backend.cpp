// System-wide hotkeys on Windows: RegisterHotKey on a message-only window of
// a thread of our own, presses handed to the user-interface thread.
#include "hotkeys/platform/windows/windows_hotkey_backend.h"

#include "hotkeys/virtual_keys.h"

#include <windows.h>

#include <future>
#include <thread>
#include <utility>

namespace tavrik {
namespace {

constexpr wchar_t kReceiverWindowClass[] = L"TavrikHotkeyReceiver";

// Requests to the hotkey thread, sent (and so answered) from the
// user-interface thread, and the press posted back to it.
constexpr UINT kRegisterMessage = WM_APP + 1;    // wParam identifier, lParam flags | key << 16; result error
constexpr UINT kUnregisterMessage = WM_APP + 2;  // wParam identifier
constexpr UINT kStopMessage = WM_APP + 3;        // ends the hotkey thread
constexpr UINT kPressMessage = WM_APP + 4;       // to the receiver: wParam identifier

HINSTANCE Module() {
  return GetModuleHandleW(nullptr);
}

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = Module();
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateMessageWindow(const wchar_t* windowClass, void* owner) {
  const HWND window =
      CreateWindowExW(0, windowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Module(), nullptr);
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  return window;
}

// The hotkey thread's window: registrations, releases and WM_HOTKEY.
LRESULT CALLBACK HotkeyWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto receiver = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case kRegisterMessage: {
      const auto flags = static_cast<UINT>(lParam & 0xFFFF);
      const auto key = static_cast<UINT>((lParam >> 16) & 0xFFFF);
      if (!RegisterHotKey(window, static_cast<int>(wParam), flags, key)) {
        const DWORD error = GetLastError();
        return error != 0 ? static_cast<LRESULT>(error) : ERROR_HOTKEY_ALREADY_REGISTERED;
      }
      return 0;
    }
    case kUnregisterMessage:
      UnregisterHotKey(window, static_cast<int>(wParam));
      return 0;
    case kStopMessage:
      DestroyWindow(window);  // releases whatever is still registered for it
      PostQuitMessage(0);
      return 0;
    case WM_HOTKEY:
      // Posted, not sent: the user-interface thread may be busy, and this
      // thread must not wait for it.
      PostMessageW(receiver, kPressMessage, wParam, 0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

struct WindowsHotkeyBackend::Windows {
  HWND receiver = nullptr;      // owned by the user-interface thread
  HWND hotkeyWindow = nullptr;  // owned by the hotkey thread
  std::thread hotkeyThread;

  // The receiver's window: a press from the hotkey thread, on the thread
  // that made the back-end.
  static LRESULT CALLBACK ReceiverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPressMessage) {
      if (auto* backend = reinterpret_cast<WindowsHotkeyBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        backend->Deliver(static_cast<int>(wParam));
      }
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static void ServeHotkeys(HWND receiver, std::promise<HWND> made) {
    const HWND window = CreateMessageWindow(kHotkeyWindowClass, receiver);
    made.set_value(window);
    if (window == nullptr) {
      return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
    }
  }
};

WindowsHotkeyBackend::WindowsHotkeyBackend() : m_windows(std::make_unique<Windows>()) {
  if (!RegisterWindowClass(kHotkeyWindowClass, HotkeyWindowProcedure) ||
      !RegisterWindowClass(kReceiverWindowClass, Windows::ReceiverProcedure)) {
    return;
  }
  m_windows->receiver = CreateMessageWindow(kReceiverWindowClass, this);
  if (m_windows->receiver == nullptr) {
    return;
  }
  std::promise<HWND> made;
  std::future<HWND> window = made.get_future();
  m_windows->hotkeyThread = std::thread(Windows::ServeHotkeys, m_windows->receiver, std::move(made));
  m_windows->hotkeyWindow = window.get();
}

WindowsHotkeyBackend::~WindowsHotkeyBackend() {
  if (m_windows->hotkeyWindow != nullptr) {
    for (const auto& [identifier, held] : m_registrations) {
      if (held) {
        SendMessageW(m_windows->hotkeyWindow, kUnregisterMessage, static_cast<WPARAM>(identifier), 0);
      }
    }
    SendMessageW(m_windows->hotkeyWindow, kStopMessage, 0, 0);
  }
  if (m_windows->hotkeyThread.joinable()) {
    m_windows->hotkeyThread.join();
  }
  if (m_windows->receiver != nullptr) {
    // Presses still on their way are dropped with the window.
    SetWindowLongPtrW(m_windows->receiver, GWLP_USERDATA, 0);
    DestroyWindow(m_windows->receiver);
  }
}

// Windows takes the hotkey file's own numbers: the modifier flags and the
// virtual-key code. A combination without a key is accepted and held by no
// one: the system would take key code 0 as a combination of its own, which
// a second entry without a key could then not have.
bool WindowsHotkeyBackend::Register(int identifier, const KeyCombination& combination, const HotkeyName&) {
  if (m_registrations.count(identifier) != 0) {
    m_lastError = ERROR_HOTKEY_ALREADY_REGISTERED;
    return false;
  }
  if (!combination.HasKey()) {
    m_registrations[identifier] = false;
    m_lastError = 0;
    return true;
  }
  if (m_windows->hotkeyWindow == nullptr) {
    m_lastError = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  const auto flags = static_cast<LPARAM>(FlagsOf(combination.modifiers) & 0xFFFF);
  const auto key = static_cast<LPARAM>(VirtualKeyOf(combination.key) & 0xFFFF);
  m_lastError = static_cast<unsigned long>(SendMessageW(
      m_windows->hotkeyWindow, kRegisterMessage, static_cast<WPARAM>(identifier), flags | (key << 16)));
  if (m_lastError != 0) {
    return false;
  }
  m_registrations[identifier] = true;
  return true;
}

void WindowsHotkeyBackend::Unregister(int identifier) {
  const auto registration = m_registrations.find(identifier);
  if (registration == m_registrations.end()) {
    return;
  }
  if (registration->second) {
    SendMessageW(m_windows->hotkeyWindow, kUnregisterMessage, static_cast<WPARAM>(identifier), 0);
  }
  m_registrations.erase(registration);
}

void WindowsHotkeyBackend::SetPressHandler(std::function<void(int identifier)> handler) {
  m_handler = std::move(handler);
}

void WindowsHotkeyBackend::Deliver(int identifier) {
  // A press that was under way while its hotkey was released is dropped.
  const auto registration = m_registrations.find(identifier);
  if (registration == m_registrations.end() || !registration->second || !m_handler) {
    return;
  }
  const std::function<void(int)> handler = m_handler;
  handler(identifier);
}

// Windows has one way to system-wide hotkeys: nothing to force.
std::unique_ptr<HotkeyBackend> CreateHotkeyBackend(std::string_view) {
  return std::make_unique<WindowsHotkeyBackend>();
}

}  // namespace tavrik
