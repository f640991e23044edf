#include "app/dialogs/hotkey_dialog.h"

#include "hotkeys/dispatch_table.h"
#include "hotkeys/hotkey_service.h"
#include "hotkeys/hotkey_table.h"
#include "skin/skin_manager.h"
#include "ui/qt_text.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>

namespace tavrik {

namespace {

using hotkey_dialog::kKeyList;
using hotkey_dialog::kModifierButtons;

}  // namespace

HotkeyDialog::HotkeyDialog(std::string dataRoot, HotkeyService& service, DispatchTable& table)
    : QWidget(nullptr), m_dataRoot(std::move(dataRoot)), m_service(service), m_table(table) {
  m_built = BuildWindow(HotkeyDialogDescription(), this, [this](const EventBinding& binding, int) {
    OnEvent(HandlerOf<HotkeyDialogHandler>(binding), binding.argument);
  });
  setWindowIcon(QIcon(QStringLiteral(":/artwork/hotkey.ico")));
  if (auto* keys = m_built.Control<QComboBox>(kKeyList)) {
    for (const HotkeyKey& key : kHotkeyKeys) {
      keys->addItem(ToQString(key.caption), key.keyCode);
    }
    keys->setCurrentIndex(-1);
  }
}

void HotkeyDialog::Skin() {
  SkinManager::Instance().SkinWindow(this, {});
  // Centred on the screen where it is made.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

void HotkeyDialog::SetOnTop(bool onTop) {
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (visible) {
    show();  // changing a window flag hides the window
  }
}

void HotkeyDialog::OpenHotkeyDialog(int k) {
  m_target = k;
  show();
  SetOnTop(true);
  raise();
  const StoredHotkey stored = LoadHotkeyEntry(m_dataRoot, k);
  int checked = 0;  // "无" for 0 and for every code the dialog does not offer
  for (const auto& [button, code] : kModifierButtons) {
    if (stored.modifierCode == code) {
      checked = code;
    }
  }
  for (const auto& [button, code] : kModifierButtons) {
    if (auto* radio = m_built.Control<QRadioButton>(button)) {
      radio->setChecked(code == checked);
      if (code == checked) {
        m_pendingModifier = std::to_string(code);
      }
    }
  }
  if (auto* keys = m_built.Control<QComboBox>(kKeyList)) {
    const int index = stored.listIndex < 0 ? -1 : std::min(stored.listIndex, keys->count() - 1);
    keys->setCurrentIndex(index);
  }
}

void HotkeyDialog::OnEvent(HotkeyDialogHandler handler, int argument) {
  switch (handler) {
    case HotkeyDialogHandler::ChooseModifier:
      m_pendingModifier = std::to_string(argument);
      break;
    case HotkeyDialogHandler::Confirm:
      Confirm();
      break;
    case HotkeyDialogHandler::Cancel:
      hide();
      break;
  }
}

void HotkeyDialog::Confirm() {
  auto* keys = m_built.Control<QComboBox>(kKeyList);
  const int position = keys != nullptr ? keys->currentIndex() : -1;
  const int keyCode = position >= 0 ? keys->itemData(position).toInt() : kNoHotkeyKey;
  // The slot's own stored hotkey counts as a duplicate too, on purpose.
  if (IsDuplicateHotkey(m_dataRoot, m_pendingModifier, std::to_string(position))) {
    SetOnTop(false);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), QStringLiteral("已存在相同热键"),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return;
  }
  SaveHotkeyEntry(m_dataRoot, m_target, m_pendingModifier, position, keyCode);
  RebindHotkey(m_service, m_table, m_dataRoot, m_target, m_pendingModifier, keyCode);
  hide();
}

void HotkeyDialog::closeEvent(QCloseEvent* event) {
  SetOnTop(false);
  hide();
  event->ignore();
}

}  // namespace tavrik
