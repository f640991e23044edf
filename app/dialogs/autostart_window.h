#pragma once

#include "ui/autostart_window_description.h"
#include "ui/window_builder.h"

#include <QDialog>
#include <string>

namespace tavrik {

// "开机启动项设置": made afresh from data/xzk.ini at each opening and gone
// once the user confirms or closes it. "确定" stores the choice, says so and
// then sets or removes the start-at-login entry for `executable`; Escape and
// the close box store nothing.
class AutostartWindow : public QDialog {
public:
  AutostartWindow(std::string dataRoot, std::string executable, QWidget* owner);

private:
  // Every event of the window's controls, by the handler its binding names.
  void OnEvent(AutostartWindowHandler handler);
  void ConfirmAutostart();

  std::string m_dataRoot;
  std::string m_executable;
  BuiltWindow m_built;
};

}  // namespace tavrik
