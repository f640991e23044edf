#include "ui/window_layer.h"

#include <QEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>

namespace tavrik {

namespace {

constexpr const char* kOnTopProperty = "tavrikAlwaysOnTop";

// The window system forgets a window's layer when the window is hidden
// (withdrawn); this writes it back just before the window is mapped again.
class LayerKeeper : public QObject {
public:
  explicit LayerKeeper(QWidget* window) : QObject(window) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* window = static_cast<QWidget*>(watched);
      SetNativeAlwaysOnTop(window, window->property(kOnTopProperty).toBool(), false);
    }
    return false;
  }
};

}  // namespace

void SetAlwaysOnTop(QWidget* window, bool onTop) {
  if (window == nullptr) {
    return;
  }
  const QVariant known = window->property(kOnTopProperty);
  if (known.isValid() && known.toBool() == onTop) {
    return;
  }
  if (!known.isValid()) {
    window->installEventFilter(new LayerKeeper(window));
  }
  window->setProperty(kOnTopProperty, onTop);
  SetNativeAlwaysOnTop(window, onTop, window->isVisible());
}

}  // namespace tavrik
