#include "app/tray.h"

#include "ui/menu_renderer.h"
#include "ui/qt_text.h"
#include "ui/window_motion.h"

#include <QCursor>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tavrik {

namespace {

// The tooltip is cut to 62 bytes when placed, never inside a character.
QString CutTooltip(const QString& text) {
  QString cut;
  for (const QChar c : text) {
    if ((cut + c).toUtf8().size() > 62) {
      break;
    }
    cut += c;
  }
  return cut;
}

}  // namespace

void ShowMainWindow(QWidget* window) {
  if (window->isVisible()) {
    return;
  }
  window->show();
  SetShowState(window, ShowState::Centred);
}

Tray::Tray(QWidget* mainWindow, std::function<void(const MenuItemDescription&)> onItem)
    : QObject(mainWindow),
      m_mainWindow(mainWindow),
      m_onItem(std::move(onItem)),
      m_icon(std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/artwork/app.ico")))) {
  m_icon->setToolTip(CutTooltip(ToQString(kTrayTooltip)));
  connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::Trigger:
        OnTrayNotification(TrayNotification::LeftButtonUp);
        break;
      case QSystemTrayIcon::DoubleClick:
        OnTrayNotification(TrayNotification::LeftDoubleClick);
        break;
      case QSystemTrayIcon::Context:
        OnTrayNotification(TrayNotification::RightButtonUp);
        break;
      default:
        break;
    }
  });
}

Tray::~Tray() = default;

void Tray::Place() {
  m_icon->show();
}

bool Tray::Available() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void Tray::OnTrayNotification(TrayNotification kind) {
  if (kind == TrayNotification::RightButtonUp) {
    m_mainWindow->activateWindow();
    m_mainWindow->raise();
    if (const MenuItemDescription* chosen =
            MenuRenderer::PopUpBesidePointer(TrayMenu(), m_mainWindow, QCursor::pos())) {
      m_onItem(*chosen);
    }
  } else if (kind == TrayNotification::LeftButtonUp) {
    if (m_mainWindow->isVisible()) {
      m_mainWindow->hide();
    } else {
      ShowMainWindow(m_mainWindow);
    }
  }
}

}  // namespace tavrik
