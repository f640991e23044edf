#pragma once

class QWidget;

namespace tavrik {

// Keeps a top-level window above the others, or lets it go back among them,
// on the native window it already has: it is neither made afresh nor hidden,
// so nothing flickers and its window id stays. Asking for the state the
// window is already in costs nothing, so the docking clock may ask at every
// tick. A hidden window keeps what was asked for when it is shown again.
void SetAlwaysOnTop(QWidget* window, bool onTop);

// The platform's part, in ui/platform/<system>/: changes the native window's
// layer. `mapped` is false while the window is not (yet) on the screen, when
// the request is written for the window manager to find when it maps it.
void SetNativeAlwaysOnTop(QWidget* window, bool onTop, bool mapped);

}  // namespace tavrik
