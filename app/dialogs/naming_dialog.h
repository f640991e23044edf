#pragma once

#include "ui/naming_dialog_description.h"
#include "ui/window_builder.h"

#include <QWidget>

class QMessageBox;
#include <string>

namespace tavrik {

// A "信息：" box with one OK button, modal for the whole program. It stands
// above `owner`'s window (which may be always on top), and centred on it.
void ShowInformation(QWidget* owner, const QString& text);
// Gives a message box of Qt's the width its title needs.
void WidenMessageBox(QMessageBox& box);
// The "提示：" box of a second start, "程序已经在运行!", until it is closed.
void ShowAlreadyRunning();

// The window in which the user names the sound just chosen for a slot. It is
// made once, hidden, and lives for the whole run; its close box only hides it.
class NamingDialog : public QWidget {
public:
  // `onAssigned` hears the slot and the name after a successful confirmation.
  NamingDialog(std::string dataRoot, std::function<void(int slot, const QString& name)> onAssigned);

  // Shows the dialog on top; the edit box keeps the text it had.
  void ShowOnTop();
  // Hides the dialog and clears its always-on-top flag.
  void HideAndDropTop();
  void SetTargetSlot(int slot) { m_targetSlot = slot; }
  int targetSlot() const { return m_targetSlot; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  // Every event of the dialog's controls, by the handler its binding names.
  void OnEvent(NamingDialogHandler handler);
  void ConfirmSoundName();

  std::string m_dataRoot;
  std::function<void(int, const QString&)> m_onAssigned;
  BuiltWindow m_built;
  int m_targetSlot = 0;
};

}  // namespace tavrik
