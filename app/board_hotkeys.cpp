// The board's hotkeys: the service over this platform's back-end, and the
// dialog in which a slot's hotkey is edited.
#include "app/board.h"

#include "app/dialogs/hotkey_dialog.h"
#include "hotkeys/hotkey_service.h"
#include "settings/data_files.h"
#include "settings/ini_file.h"

namespace tavrik {

namespace {

// Which hotkeys to use where a platform offers several ("portal", "x11",
// "none"); empty lets the session decide.
constexpr std::string_view kHotkeyBackendKey = "全局热键";

}  // namespace

void Board::CreateHotkeyDialog() {
  const std::string forced =
      ReadSetting(m_dataRoot + std::string(kConfigFile), kDeviceSection, kHotkeyBackendKey);
  m_hotkeys = std::make_unique<HotkeyService>(CreateHotkeyBackend(forced));
  m_hotkeyDialog = std::make_unique<HotkeyDialog>(m_dataRoot, *m_hotkeys, m_dispatch);
}

void Board::OpenHotkeyDialog(int entry) {
  if (m_hotkeyDialog != nullptr) {
    m_hotkeyDialog->OpenHotkeyDialog(entry);
  }
}

void Board::ShowHotkeyAnswer(int entry) {
  if (m_hotkeyDialog != nullptr) {
    m_hotkeyDialog->ShowAnswer(entry);
  }
}

void Board::DestroyHotkeyDialog() {
  // The dialog goes first, then the service and with it every registration.
  m_hotkeyDialog.reset();
  m_hotkeys.reset();
}

}  // namespace tavrik
