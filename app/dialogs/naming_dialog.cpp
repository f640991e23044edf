#include "app/dialogs/naming_dialog.h"

#include "audio/slot_assignment.h"
#include "skin/skin_manager.h"

#include <QCloseEvent>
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

void ShowInformation(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

NamingDialog::NamingDialog(std::string dataRoot, std::function<void(int, const QString&)> onAssigned)
    : QWidget(nullptr), m_dataRoot(std::move(dataRoot)), m_onAssigned(std::move(onAssigned)) {
  m_built = BuildWindow(NamingDialogDescription(), this, [this](const EventBinding& binding, int) {
    OnEvent(HandlerOf<NamingDialogHandler>(binding));
  });
  setWindowIcon(QIcon(QStringLiteral(":/artwork/name.ico")));
  SkinManager::Instance().SkinWindow(this, {});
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
    ShowInformation(ProblemText(problem));
    return;
  }
  switch (tavrik::ConfirmSoundName(m_dataRoot, m_targetSlot, utf8)) {
    case AssignResult::Assigned:
      break;
    case AssignResult::NameTaken:
    case AssignResult::Refused:
      ShowInformation(QStringLiteral("名字已存在"));
      return;
    case AssignResult::NothingToName:
      HideAndDropTop();
      ShowInformation(QStringLiteral("没有待命名的音效文件，请重新选择"));
      return;
    case AssignResult::PathNotStored:
      ShowInformation(QStringLiteral("无法保存音效路径，音效未设置"));
      return;
    case AssignResult::TitleNotStored:
      m_onAssigned(m_targetSlot, name);
      HideAndDropTop();
      ShowInformation(QStringLiteral("音效已设置，但名称未能保存"));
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
