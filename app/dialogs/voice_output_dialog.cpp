#include "app/dialogs/voice_output_dialog.h"

#include "audio/latency_self_test.h"
#include "audio/output_devices.h"
#include "audio/voice_devices.h"
#include "audio/voice_output.h"
#include "log/log.h"
#include "settings/setting_registry.h"
#include "skin/skin_manager.h"
#include "ui/qt_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

namespace tavrik {

namespace {

using namespace voice_output;

constexpr int kSelfTestClicks = 20;

}  // namespace

VoiceOutputDialog::VoiceOutputDialog(VoiceOutput& voice, AudioLibrary& library, std::string dataRoot,
                                     Board board)
    : QWidget(nullptr),
      m_voice(voice),
      m_library(library),
      m_dataRoot(std::move(dataRoot)),
      m_board(std::move(board)) {
  m_built = BuildWindow(VoiceOutputDescription(), this, [this](const EventBinding& binding, int) {
    OnEvent(HandlerOf<VoiceOutputHandler>(binding));
  });
  SkinManager::Instance().SkinWindow(this, {});
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

void VoiceOutputDialog::Open() {
  ShowStored();
  setWindowFlag(Qt::WindowStaysOnTopHint, true);  // also hides it; shown below
  show();
  raise();
  activateWindow();
  m_built.Control(kVirtualMicrophoneBox)->setFocus(Qt::ActiveWindowFocusReason);
}

void VoiceOutputDialog::Refresh() {
  if (isVisible()) {
    ShowStored();
  }
}

void VoiceOutputDialog::ShowStored() {
  const VoiceOutputSettings stored = LoadVoiceOutputSettings(m_dataRoot);
  auto* virtualBox = m_built.Control<QCheckBox>(kVirtualMicrophoneBox);
  auto* mixBox = m_built.Control<QCheckBox>(kMixMicrophoneBox);
  virtualBox->setChecked(m_voice.virtualMicrophone());
  mixBox->setChecked(m_voice.mixMicrophone());
  // Where the sound server takes no devices of ours, there is nothing to check.
  virtualBox->setEnabled(m_voice.available());
  mixBox->setEnabled(m_voice.available());
  m_built.Control<QPushButton>(kSelfTestButton)->setEnabled(m_voice.available());
  auto* monitors = m_built.Control<QComboBox>(kMonitorList);
  const QSignalBlocker quiet(monitors);
  monitors->clear();
  monitors->addItem(ToQString(kNoMonitor), QString());
  for (const OutputDevice& device : ListOutputDevices(m_library)) {
    monitors->addItem(ToQString(device.name), ToQString(device.name));
  }
  const int stored_at = stored.monitor.empty() ? 0 : monitors->findData(ToQString(stored.monitor));
  if (stored_at < 0) {  // stored, but not there now: shown all the same
    monitors->addItem(ToQString(stored.monitor), ToQString(stored.monitor));
  }
  monitors->setCurrentIndex(stored_at < 0 ? monitors->count() - 1 : stored_at);
  auto* even = m_built.Control<QCheckBox>(kEvenLoudnessBox);
  const QSignalBlocker quietEven(even);
  even->setChecked(ReadBooleanSetting(m_dataRoot, Setting::EvenLoudness));
  const int port = ReadNumberSetting(m_dataRoot, Setting::OscPort);
  auto* osc = m_built.Control<QCheckBox>(kOscBox);
  const QSignalBlocker quietOsc(osc);
  osc->setChecked(port > 0 && port <= 65535);
  if (osc->isChecked()) {
    m_built.Control<QLineEdit>(kOscPortField)->setText(QString::number(port));
  }
}

void VoiceOutputDialog::SetOsc() {
  auto* box = m_built.Control<QCheckBox>(kOscBox);
  int port = 0;
  if (box->isChecked()) {
    bool number = false;
    port = m_built.Control<QLineEdit>(kOscPortField)->text().trimmed().toInt(&number);
    if (!number || port < 1 || port > 65535) {
      const QSignalBlocker quiet(box);
      box->setChecked(false);
      m_board.tell(QStringLiteral("OSC端口应为1到65535之间的数字"));
      return;
    }
  }
  if (!WriteNumberSetting(m_dataRoot, Setting::OscPort, port)) {
    const QSignalBlocker quiet(box);
    box->setChecked(!box->isChecked());
    m_board.tell(QStringLiteral("无法保存OSC设置"));
    return;
  }
  if (!m_board.osc()) {
    m_board.tell(QStringLiteral("无法在端口%1接收OSC").arg(port));
  }
}

void VoiceOutputDialog::SetEvenLoudness() {
  auto* box = m_built.Control<QCheckBox>(kEvenLoudnessBox);
  const bool on = box->isChecked();
  if (!WriteBooleanSetting(m_dataRoot, Setting::EvenLoudness, on)) {
    // Read afresh at every press: a choice not stored does not apply.
    const QSignalBlocker quiet(box);
    box->setChecked(!on);
    m_board.tell(QStringLiteral("无法保存音量均衡设置"));
    return;
  }
  m_board.evenLoudness(on);
}

void VoiceOutputDialog::OnEvent(VoiceOutputHandler handler) {
  switch (handler) {
    case VoiceOutputHandler::SetVirtualMicrophone:
      SetVirtualMicrophone();
      break;
    case VoiceOutputHandler::SetMixMicrophone:
      SetMixMicrophone();
      break;
    case VoiceOutputHandler::ChooseMonitor:
      ChooseMonitor();
      break;
    case VoiceOutputHandler::RunSelfTest:
      RunSelfTest();
      break;
    case VoiceOutputHandler::SetEvenLoudness:
      SetEvenLoudness();
      break;
    case VoiceOutputHandler::SetOsc:
      SetOsc();
      break;
  }
  TellUnsaved();
}

void VoiceOutputDialog::TellUnsaved() {
  if (m_voice.TakeUnsaved()) {
    m_board.tell(QStringLiteral("无法保存语音输出设置：本次运行中仍然有效"));
  }
}

// The boxes wait for the sound server on the voice devices' thread, and the
// window answers all the while. A box shows the host's last click until
// every change asked for is done, then what is in effect.
void VoiceOutputDialog::SetVirtualMicrophone() {
  auto* box = m_built.Control<QCheckBox>(kVirtualMicrophoneBox);
  const bool on = box->isChecked();
  m_built.Control<QLabel>(kSelfTestResult)->clear();
  m_voice.SetVirtualMicrophone(on, m_board.reopen, [this, box](bool done) {
    if (!m_voice.busy()) {
      const QSignalBlocker quiet(box);
      box->setChecked(m_voice.virtualMicrophone());
    }
    if (!done) {
      m_board.tell(QStringLiteral("无法创建虚拟麦克风"));
    }
    TellUnsaved();
  });
}

void VoiceOutputDialog::SetMixMicrophone() {
  auto* box = m_built.Control<QCheckBox>(kMixMicrophoneBox);
  m_voice.SetMixMicrophone(box->isChecked(), [this](bool done) {
    if (!done) {
      m_board.tell(QStringLiteral("无法混入麦克风：没有可用的麦克风"));
    }
    TellUnsaved();
  });
}

void VoiceOutputDialog::ChooseMonitor() {
  auto* monitors = m_built.Control<QComboBox>(kMonitorList);
  const std::string name = monitors->currentData().toString().toStdString();
  if (!m_voice.SetMonitor(name)) {
    m_board.tell(QStringLiteral("无法打开监听设备"));
  }
}

// The self-test runs step by step on the interface thread, each step a
// timer's: the board answers its keys, hotkeys and clicks all the while.
void VoiceOutputDialog::RunSelfTest() {
  auto* result = m_built.Control<QLabel>(kSelfTestResult);
  if (m_selfTest != nullptr) {
    return;  // one at a time; "测试中…" says so
  }
  if (!m_voice.virtualMicrophone()) {
    result->setText(QStringLiteral("请先勾选虚拟麦克风"));
    return;
  }
  result->setText(QStringLiteral("测试中…"));
  m_selfTestTimes.clear();
  m_selfTestClicks = 0;
  m_selfTest = LatencySelfTest::Listen(std::string(kVirtualMicrophoneName));
  if (m_selfTest == nullptr) {
    FinishSelfTest();
    return;
  }
  // The capture runs before the first click.
  QTimer::singleShot(LatencySelfTest::kGap, this, [this] { PlaySelfTestClick(); });
}

void VoiceOutputDialog::PlaySelfTestClick() {
  m_selfTest->Arm();
  m_board.play(m_selfTest->click());
  m_selfTestDeadline = std::chrono::steady_clock::now() + LatencySelfTest::kWaitForClick;
  AwaitSelfTestClick();
}

void VoiceOutputDialog::AwaitSelfTestClick() {
  const std::optional<double> heard = m_selfTest->HeardMs();
  if (!heard && std::chrono::steady_clock::now() < m_selfTestDeadline) {
    QTimer::singleShot(2, Qt::PreciseTimer, this, [this] { AwaitSelfTestClick(); });
    return;
  }
  m_selfTest->Disarm();
  if (heard) {
    m_selfTestTimes.push_back(*heard);
  }
  ++m_selfTestClicks;
  // The click's tail passes before the next click, or before the capture ends.
  QTimer::singleShot(LatencySelfTest::kGap, this, [this] {
    if (m_selfTestClicks < kSelfTestClicks) {
      PlaySelfTestClick();
    } else {
      FinishSelfTest();
    }
  });
}

void VoiceOutputDialog::FinishSelfTest() {
  m_selfTest.reset();
  const double median = MedianMs(m_selfTestTimes);
  const int heard = static_cast<int>(m_selfTestTimes.size());
  LogInfo(LogCategory::Audio, "latency self-test: " + std::to_string(heard) + " of " +
                                  std::to_string(kSelfTestClicks) + " clicks heard, median " +
                                  std::to_string(median) + " ms");
  auto* result = m_built.Control<QLabel>(kSelfTestResult);
  if (median < 0) {
    result->setText(QStringLiteral("未听到测试音"));
    return;
  }
  result->setText(QStringLiteral("%1 ms（%2/%3）").arg(median, 0, 'f', 1).arg(heard).arg(kSelfTestClicks));
}

void VoiceOutputDialog::closeEvent(QCloseEvent* event) {
  hide();
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  event->ignore();
}

}  // namespace tavrik
