#pragma once

#include "ui/menus.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace tavrik {

// What the tray icon reports.
enum class TrayNotification {
  LeftButtonUp,     // toggles the main window
  LeftDoubleClick,  // nothing
  RightButtonUp,    // the tray menu (also the context-menu key)
};

// The board's icon in the notification area and its menu.
class Tray : public QObject {
public:
  // `onItem` receives the chosen tray-menu item.
  Tray(QWidget* mainWindow, std::function<void(const MenuItemDescription&)> onItem);
  ~Tray() override;

  // Places the icon, or updates it in place when it is shown already.
  void Place();
  bool Available() const;

  // A double click does nothing of its own: each of its two releases has
  // already toggled the window.
  void OnTrayNotification(TrayNotification kind);

private:
  QWidget* m_mainWindow;
  std::function<void(const MenuItemDescription&)> m_onItem;
  std::unique_ptr<QSystemTrayIcon> m_icon;
};

// Shows a hidden main window, normal and centred; a visible one stays as it is.
void ShowMainWindow(QWidget* window);

inline constexpr const char* kTrayTooltip = "Quorin主持音效助手";

}  // namespace tavrik
