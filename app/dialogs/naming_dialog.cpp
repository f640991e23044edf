#include "app/dialogs/naming_dialog.h"

#include "audio/slot_assignment.h"
#include "skin/skin_manager.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

namespace tavrik {

namespace {

QString ProblemText(NameProblem problem) {
  switch (problem) {
    case NameProblem::Empty:
      return QStringLiteral("名字不能为空");
    case NameProblem::Separator:
      return QStringLiteral("名字不能包含 / 或 \\");
    case NameProblem::DotName:
      return QStringLiteral("名字不能是 . 或 ..");
    case NameProblem::Unusable:
      return QStringLiteral("名字不能用作文件名");
    case NameProblem::None:
      break;
  }
  return {};
}

}  // namespace

void WidenMessageBox(QMessageBox& box) {
  // Wide enough for the window manager's title bar to show the whole title
  // beside its buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(280, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
}

void ShowAlreadyRunning() {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示："), QStringLiteral("程序已经在运行!"),
                  QMessageBox::Ok);
  WidenMessageBox(box);
  box.exec();
}

void ShowInformation(QWidget* owner, const QString& text) {
  QWidget* window = owner != nullptr && owner->window()->isVisible() ? owner->window() : nullptr;
  // Owned, so that the window manager keeps it above the owner: a box under
  // an always-on-top dialog leaves the board modal and out of reach.
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), text, QMessageBox::Ok, window);
  box.setWindowModality(Qt::ApplicationModal);
  if (window != nullptr && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  WidenMessageBox(box);
  box.exec();
}

NamingDialog::NamingDialog(std::string dataRoot, std::function<void(int, const QString&)> onAssigned)
    : QWidget(nullptr), m_dataRoot(std::move(dataRoot)), m_onAssigned(std::move(onAssigned)) {
  m_built = BuildWindow(NamingDialogDescription(), this, [this](const EventBinding& binding, int) {
    OnEvent(HandlerOf<NamingDialogHandler>(binding));
  });
  setWindowIcon(QIcon(QStringLiteral(":/artwork/name.ico")));
  SkinWindowOptions options;
  options.movable = false;  // it stays where it opens
  SkinManager::Instance().SkinWindow(this, options);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

void NamingDialog::ShowOnTop() {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);  // also hides it; shown below
  show();
  raise();
  activateWindow();
}

void NamingDialog::HideAndDropTop() {
  hide();
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
}

void NamingDialog::OnEvent(NamingDialogHandler handler) {
  switch (handler) {
    case NamingDialogHandler::ConfirmSoundName:
      ConfirmSoundName();
      break;
  }
}

void NamingDialog::ConfirmSoundName() {
  const QString name = m_built.Control<QLineEdit>(naming_dialog::kNameBox)->text();
  const std::string utf8 = name.toStdString();
  if (const NameProblem problem = CheckSoundName(utf8); problem != NameProblem::None) {
    ShowInformation(this, ProblemText(problem));
    return;
  }
  switch (tavrik::ConfirmSoundName(m_dataRoot, m_targetSlot, utf8)) {
    case AssignResult::Assigned:
      break;
    case AssignResult::NameTaken:
    case AssignResult::Refused:
      ShowInformation(this, QStringLiteral("名字已存在"));
      return;
    case AssignResult::NothingToName:
      HideAndDropTop();
      ShowInformation(this, QStringLiteral("没有待命名的音效文件，请重新选择"));
      return;
    case AssignResult::PathNotStored:
      ShowInformation(this, QStringLiteral("无法保存音效路径，音效未设置"));
      return;
    case AssignResult::TitleNotStored:
      m_onAssigned(m_targetSlot, name);
      HideAndDropTop();
      ShowInformation(this, QStringLiteral("音效已设置，但名称未能保存"));
      return;
  }
  m_onAssigned(m_targetSlot, name);
  HideAndDropTop();
}

void NamingDialog::closeEvent(QCloseEvent* event) {
  HideAndDropTop();
  event->ignore();
}

}  // namespace tavrik
