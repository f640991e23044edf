#pragma once

#include "ui/menus.h"

#include <QPoint>

class QMenu;
class QWidget;

namespace tavrik {

// Draws the board's popup menus itself: an icon column, the caption in
// "微软雅黑" 12 px on RGB(240, 240, 240), and a highlight of its own for the
// item under the pointer.
class MenuRenderer {
public:
  // A popup made for the occasion from `description`; the caller owns it.
  // Each action's objectName and text are the item's caption, its data the
  // item's place in the description.
  static QMenu* Build(const MenuDescription& description, QWidget* owner);

  // Pops up a menu made from `description` for `owner` until it closes, and
  // destroys it; the chosen item of `description`, or null when dismissed.
  // Top-left 3 px right of and below the pointer.
  static const MenuItemDescription* PopUpAtPointer(const MenuDescription& description, QWidget* owner,
                                                   QPoint pointer);
  // Right edge 5 px left of the pointer, top 5 px above it (the tray's).
  static const MenuItemDescription* PopUpBesidePointer(const MenuDescription& description, QWidget* owner,
                                                       QPoint pointer);
};

}  // namespace tavrik
