// Docking at the screen's edge: the strip beside a board tucked away at the
// right, the clock that tucks the board away and brings it back, and the
// strip's click. The rules themselves are in ui/docking.cpp.
#include "app/board.h"

#include "app/docking_strip.h"
#include "ui/docking.h"
#include "ui/window_layer.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>

namespace tavrik {

namespace {

constexpr int kDockingTickMs = 100;

int PrimaryScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

}  // namespace

void Board::CreateDockingStrip() {
  m_strip = std::make_unique<DockingStrip>([this] { RevealFromStrip(); });
  PlaceDockingStrip();
}

void Board::StartDockingClock() {
  m_dockingClock.setInterval(kDockingTickMs);
  connect(&m_dockingClock, &QTimer::timeout, this, [this] { DockingCheck(); });
  m_dockingClock.start();
}

ScreenRect Board::WindowRect() const {
  const QRect frame = frameGeometry();
  return {frame.x(), frame.y(), frame.width(), frame.height()};
}

void Board::PlaceDockingStrip() {
  if (m_strip == nullptr) {
    return;
  }
  const ScreenRect place = DockingStripPlace(WindowRect());
  if (m_strip->pos() != QPoint(place.left, place.top)) {
    m_strip->move(place.left, place.top);
  }
  if (m_strip->size() != QSize(place.width, place.height)) {
    m_strip->setFixedSize(place.width, place.height);
  }
}

void Board::MoveBoard(int left, int top) {
  move(left, top);
  // As the moved event does, at once: the strip is shown right after a tuck
  // and must already stand beside the board's new place.
  if (StripFollowsWindow(WindowRect(), PrimaryScreenWidth())) {
    PlaceDockingStrip();
  }
}

void Board::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (StripFollowsWindow(WindowRect(), PrimaryScreenWidth())) {
    PlaceDockingStrip();
  }
}

void Board::DockingCheck() {
  const QPoint pointer = QCursor::pos();
  const DockingInput input{
      {pointer.x(), pointer.y()}, WindowRect(), PrimaryScreenWidth(), isVisible() && !isMinimized()};
  for (const DockingStep& step : PlanDockingCheck(input)) {
    switch (step.kind) {
      case DockingStepKind::MoveWindow:
        MoveBoard(step.left, step.top);
        break;
      case DockingStepKind::ShowStrip:
        m_strip->show();
        break;
      case DockingStepKind::HideStrip:
        m_strip->hide();
        break;
      case DockingStepKind::StripOnTop:
        SetAlwaysOnTop(m_strip.get(), true);
        break;
      case DockingStepKind::WindowOnTop:
        SetAlwaysOnTop(this, true);
        break;
      case DockingStepKind::WindowNotOnTop:
        SetAlwaysOnTop(this, false);
        break;
    }
  }
}

void Board::RevealFromStrip() {
  MoveBoard(RevealedLeft(WindowRect(), PrimaryScreenWidth()), WindowRect().top);
}

}  // namespace tavrik
