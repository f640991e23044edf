#include "ui/window_motion.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tavrik {

void SetShowState(QWidget* window, ShowState state) {
  if (!window->isVisible()) {
    return;
  }
  switch (state) {
    case ShowState::Normal:
      window->showNormal();
      break;
    case ShowState::Centred: {
      if (window->isMinimized() || window->isMaximized()) {
        window->showNormal();
      }
      const QScreen* screen =
          window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
      const QRect area = screen->geometry();
      const QPoint centre(area.left() + (area.width() - window->width()) / 2,
                          area.top() + (area.height() - window->height()) / 2);
      if (window->pos() != centre) {
        window->move(centre);
      }
      break;
    }
    case ShowState::Minimised:
      window->showMinimized();
      break;
    case ShowState::Maximised:
      window->showMaximized();
      break;
  }
}

ShowState ShowStateOf(const QWidget* window) {
  if (window->isMinimized()) {
    return ShowState::Minimised;
  }
  return window->isMaximized() ? ShowState::Maximised : ShowState::Normal;
}

void SlideAwayHide(QWidget* window, bool trayAvailable) {
  for (int i = 1; i <= 255; ++i) {
    const int s = static_cast<int>(ShowStateOf(window));
    window->move(s + i + 400, s + i + 220);
  }
  SetShowState(window, ShowState::Normal);
  if (trayAvailable) {
    window->hide();
  } else {
    window->showMinimized();
  }
}

}  // namespace tavrik
