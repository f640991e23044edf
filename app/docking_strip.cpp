#include "app/docking_strip.h"

#include "skin/skin_manager.h"
#include "skin/skin_schemes.h"

#include <QCloseEvent>
#include <QPushButton>

namespace tavrik {

DockingStrip::DockingStrip(std::function<void()> onReveal)
    : QWidget(nullptr), m_onReveal(std::move(onReveal)) {
  // Shown beside a board that is tucked away, never taking the focus.
  setAttribute(Qt::WA_ShowWithoutActivating);
  m_built = BuildWindow(DockingStripDescription(), this, [this](const EventBinding& binding, int) {
    OnEvent(HandlerOf<DockingStripHandler>(binding));
  });
  if (auto* button = m_built.Control<QPushButton>(docking_strip::kRevealButton)) {
    // The caption keeps the carriage returns of the board's files; Qt breaks
    // lines at the line feeds alone and would draw the returns.
    button->setText(button->text().remove(QLatin1Char('\r')));
  }
  SkinManager& skin = SkinManager::Instance();
  skin.SkinWindow(this, {.captionHeight = 0});
  skin.SetTextColour(m_built.Control(docking_strip::kRevealButton), kBoardAccent);
}

void DockingStrip::OnEvent(DockingStripHandler handler) {
  switch (handler) {
    case DockingStripHandler::RevealFromStrip:
      m_onReveal();
      break;
  }
}

void DockingStrip::closeEvent(QCloseEvent* event) {
  event->ignore();
}

}  // namespace tavrik
