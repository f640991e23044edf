#pragma once

#include "ui/docking_strip_description.h"
#include "ui/window_builder.h"

#include <QWidget>
#include <functional>

namespace tavrik {

// The handle beside the board while it is tucked away at the right edge. It
// is made once, hidden, and lives as long as the board: the docking clock
// shows, hides and raises it for the whole run, so a request to close it is
// ignored.
class DockingStrip : public QWidget {
public:
  // `onReveal` answers a click on the strip's button.
  explicit DockingStrip(std::function<void()> onReveal);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void OnEvent(DockingStripHandler handler);

  std::function<void()> m_onReveal;
  BuiltWindow m_built;
};

}  // namespace tavrik
