// Always on top on Windows: the window's place in the topmost band, changed
// on the window as it is, without moving, sizing or activating it. The flag
// stays with the window while it is hidden.
#include "ui/window_layer.h"

#include <QWidget>

#include <windows.h>

namespace tavrik {

void SetNativeAlwaysOnTop(QWidget* window, bool onTop, bool /*mapped*/) {
  const auto handle = reinterpret_cast<HWND>(window->internalWinId());
  if (handle == nullptr) {
    return;  // no native window yet: written when the window is shown
  }
  SetWindowPos(handle, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

}  // namespace tavrik
