#pragma once

class QWidget;

namespace tavrik {

// A window's show state as the board sets and reads it. The numbers are the
// window system's own, and the slide-away hide adds the number it reads to
// the positions it moves the window to.
enum class ShowState : int {
  Normal = 0,   // restores a minimised or maximised window
  Centred = 1,  // normal, then centred on the screen; never read back
  Minimised = 2,
  Maximised = 3,
};

// Changes nothing while the window is hidden.
void SetShowState(QWidget* window, ShowState state);
ShowState ShowStateOf(const QWidget* window);

// Runs the window diagonally away in 255 steps without pause, then restores
// its normal state and hides it. With no tray to come back from, it is
// minimised instead of hidden, so it stays reachable.
void SlideAwayHide(QWidget* window, bool trayAvailable);

}  // namespace tavrik
