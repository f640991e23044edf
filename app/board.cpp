#include "app/board.h"

#include "app/dialogs/hotkey_dialog.h"
#include "app/dialogs/naming_dialog.h"
#include "app/dialogs/trim_dialog.h"
#include "app/dialogs/voice_output_dialog.h"
#include "app/docking_strip.h"
#include "app/log_routing.h"
#include "app/request_socket.h"
#include "app/startup_core.h"
#include "app/tray.h"
#include "app/web_view.h"
#include "audio/output_devices.h"
#include "audio/voice_devices.h"
#include "audio/voice_output.h"
#include "extras/shell_open.h"
#include "extras/web_links.h"
#include "hotkeys/hotkey_service.h"
#include "log/log.h"
#include "settings/data_file_check.h"
#include "settings/data_files.h"
#include "settings/file_system.h"
#include "settings/setting_registry.h"
#include "settings/settings_temporaries.h"
#include "ui/menu_renderer.h"
#include "ui/qt_text.h"
#include "ui/window_motion.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <algorithm>
#include <chrono>
#include <thread>

namespace tavrik {

namespace {

using main_window::kDeviceList;
using main_window::kKeynoteBrowser;
using main_window::kPages;
using main_window::kSearchBox;
using main_window::kVolumeSlider;

constexpr int kFadeSteps = 51;
constexpr int kOutputWatchMs = 500;
constexpr int kFadeIntervalMs = 50;
// The background measurement starts once start-up and its first presses are
// well over.
constexpr int kBackgroundMeasureDelayMs = 3000;

}  // namespace

Board::Board(std::string dataRoot)
    : m_dataRoot(std::move(dataRoot)),
      m_voiceDevices(CreateVoiceDevices()),
      // Through a sound server the board plays at the server's own rate,
      // told to the library once the voice devices' thread has asked it.
      m_library(CreateAudioLibrary()),
      m_voice(std::make_unique<VoiceOutput>(*m_library, *m_voiceDevices, m_dataRoot,
                                            [this](std::function<void()> call) {
                                              QMetaObject::invokeMethod(this, std::move(call),
                                                                        Qt::QueuedConnection);
                                            })),
      m_engine(*m_library),
      m_slots(m_dataRoot, m_engine),
      m_dispatch({[this](const BoardRequest& request) { Carry(request); },
                  [this](int entry) { ShowHotkeyAnswer(entry); }}),
      m_skins(
          m_dataRoot,
          [this] {
            m_banner.Redraw();
            m_pageStrip.Redraw();
          },
          [this](const QString& text) {
            SkinManager::Instance().ShowMessageBox(this, text, QStringLiteral("信息："));
          }) {
  m_built = BuildWindow(MainWindowDescription(), this,
                        [this](const EventBinding& binding, int value) {
                          OnEvent(HandlerOf<MainWindowHandler>(binding), binding.argument, value);
                        },
                        {.deferLineEdits = true});
  setWindowIcon(QIcon(QStringLiteral(":/artwork/app.ico")));
  m_tray = std::make_unique<Tray>(this, [this](const MenuItemDescription& item) { OnMenuItem(item); });
  m_fade.setInterval(kFadeIntervalMs);
  connect(&m_fade, &QTimer::timeout, this, [this] { FadeStep(); });
  m_loudness = MakeLoudnessWorker();
  // A press pauses the measurement under way; a slot found unmeasured is
  // measured for next time.
  m_slots.SetPressListener([this] { m_loudness->HoldForPress(); });
  m_slots.SetUnmeasuredListener(
      [this](int slot, const std::string& path) { m_loudness->Enqueue(slot, path); });
  m_outputWatch.setInterval(kOutputWatchMs);
  connect(&m_outputWatch, &QTimer::timeout, this, [this] { WatchOutput(); });
}

Board::~Board() {
  // The destroy handler: the output and every stream go first, then the
  // hotkey dialog with its registrations.
  m_dockingClock.stop();
  m_outputWatch.stop();
  m_loudness.reset();  // a measurement under way stops at its next piece
  m_voiceDialog.reset();
  m_trimDialog.reset();
  m_library->CloseMonitor();
  m_library->Free();
  // The board's devices on the sound server stay: a chat keeps recording
  // from "Tavrik 麦克风" while the board is closed, and the next start adopts
  // them. Only unchecking "虚拟麦克风" removes them.
  m_namingDialog.reset();
  DestroyHotkeyDialog();
  m_strip.reset();
  if (m_titlesThread.joinable()) {
    m_titlesThread.join();
  }
}

bool Board::Start() {
  // Invisible at first, so that nothing half-made shows; the fade-in (51
  // steps of 50 ms) runs on this thread's timer once the event loop turns.
  setWindowOpacity(0.0);
  m_fade.start();
  CreateDockingStrip();  // hidden; the docking clock shows it
  // What a write cut short by a crash left in the data folder goes first,
  // before anything writes there; then every slot into the board's sound
  // folder, before anything can play one. A board that ends at the
  // single-instance guard has done both.
  RemoveStaleSettingsTemporaries(m_dataRoot + std::string(kDataFolder));
  // A settings file that is not text throughout is kept and left as it is;
  // the host hears of it once the board shows.
  const std::string fileNotice = CheckDataFiles(m_dataRoot);
  RerootSlotPaths(m_dataRoot);
  qCDebug(lcUi, "start-up: slot paths re-rooted at %.1f ms", MillisecondsSinceStart());
  // The single-instance lock is taken now and answered after the hidden
  // dialogs are made: a second board would only be refused every hotkey the
  // first one holds, so it tries none.
  const bool anotherRuns = AnotherBoardRuns(OwnExecutableName());
  // The hotkey dialog, hidden, then every stored hotkey registered; the
  // dialog is skinned after the last one.
  CreateHotkeyDialog();
  if (!anotherRuns) {
    RegisterAllHotkeys(*m_hotkeys, m_dispatch, m_dataRoot);
  }
  m_hotkeyDialog->Skin();
  CreateNamingDialog();  // hidden; the slot menu shows it
  qCDebug(lcUi, "start-up: dialogs made at %.1f ms", MillisecondsSinceStart());
  // One board at a time. A second one ends here, having made its hidden
  // windows, before it touches the skin or opens an output device.
  if (anotherRuns) {
    qCDebug(lcUi, "start-up: another board runs; this one ends");
    m_fade.stop();
    // The running board comes to the front, then this one says why it ends.
    CallBoard(RequestSocketPath(OwnExecutableName()), FormatRequestLine({RequestKind::Show}),
              std::chrono::seconds(2));
    ShowAlreadyRunning();
    return false;
  }
  // The sound server's rate and the stored virtual microphone, adopted (or
  // made where it is missing), are asked on the voice devices' own thread
  // while the board is made; the output device opens when they are known.
  m_voice->Restore([this](bool virtualOutput) { OpenOutputDevice(virtualOutput); });
  // The stored skin first: the board's own look is drawn in it. While the
  // board is hidden the skin restyles it once, when it is shown (saves about
  // 5 ms), and icons decode only the image of the size drawn (about 3 ms).
  m_skins.RestoreSkin();
  StyleMainWindow();
  // The volume the first sound plays at.
  m_engine.SetVolume(1.0f);
  if (auto* slider = m_built.Control<QSlider>(kVolumeSlider)) {
    const QSignalBlocker quiet(slider);  // set by the program: not a move of the user's
    slider->setValue(static_cast<int>(m_engine.volume() * 100.0));
  }
  StyleMenuButton();  // the caption's menu, once the caption is skinned
  // The slot captions' colour, carried out by the event loop once the board
  // is up, as nothing waits for it; then their titles, read on a thread of
  // their own and handed to the buttons as they come.
  QMetaObject::invokeMethod(
      this, [this] { ColourSlotButtons(); }, Qt::QueuedConnection);
  StartTitlesThread();
  StartDockingClock();  // `时钟1`, every 100 ms from now on
  m_tray->Place();      // last: from the tray, the board is reached whole
  // Saves about 2 ms: the device list gets its edit field (a line edit, the
  // costliest kind of control to make first) only now, styled once.
  m_built.MakeComboEditFields();
  if (auto* list = m_built.Control<QComboBox>(kDeviceList); list->itemData(0).toInt() == 0) {
    list->setEditable(false);  // no device: only the entry that says so, and nothing to type
  }
  show();
  SetShowState(this, ShowState::Centred);
  qCDebug(lcUi, "start-up: board shown at %.1f ms", MillisecondsSinceStart());
  if (!fileNotice.empty()) {
    TellLater(ToQString(fileNotice), QStringLiteral("提示："));
  }
  ListenForRequests();  // `tavrik play 3` and a second start reach the board from here on
  ListenForOsc();       // and a control surface, when the host switched it on
  // The sounds on the board not measured yet, or changed since, once the
  // board has settled: one slot a turn of the event loop, decoded on the
  // measuring thread.
  QTimer::singleShot(kBackgroundMeasureDelayMs, this, [this] { MeasureSlotsInBackground(1); });
  // Saves about 5 ms: the search box, on the hidden search page, is made as
  // soon as the board is shown rather than before.
  QMetaObject::invokeMethod(
      this, [this] { MakeSearchBox(); }, Qt::QueuedConnection);
  TellWhenNothingIsKept();
  FollowTheMovedPackage();
  return true;
}

void Board::TellWhenNothingIsKept() {
  // No folder this user can write (a read-only install, a home they cannot
  // write): the board plays what it has, and every change is lost at exit.
  // Said once, when the board is up, rather than at every change.
  if (FolderWritable(m_dataRoot + std::string(kDataFolder))) {
    return;
  }
  LogWarning(LogCategory::Settings, "no data folder can be written, " + m_dataRoot +
                                        std::string(kDataFolder) +
                                        " included: the board plays, but changes will not be kept");
  TellLater(QStringLiteral("没有可以写入的数据文件夹：音效照常播放，但所做的更改不会被保存。"),
            QStringLiteral("提示："));
}

void Board::FadeStep() {
  ++m_fadeStep;
  setWindowOpacity(5.0 * m_fadeStep / 255.0);
  if (m_fadeStep >= kFadeSteps) {
    m_fade.stop();
  }
}

void Board::ColourSlotButtons() {
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    SkinManager::Instance().SetTextColour(m_built.Control(SlotButtonName(slot)), kBoardAccent);
  }
}

void Board::StartTitlesThread() {
  std::vector<QPointer<QPushButton>> buttons;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    buttons.emplace_back(m_built.Control<QPushButton>(SlotButtonName(slot)));
  }
  m_titlesThread = std::thread([buttons, dataRoot = m_dataRoot] {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      const QString title = ToQString(ReadTextSetting(dataRoot, Setting::SlotTitle, slot));
      QPointer<QPushButton> button = buttons[static_cast<std::size_t>(slot - 1)];
      // Carried out on the interface thread; dropped if the button is gone.
      QMetaObject::invokeMethod(
          button, [button, title] { button->setText(title); }, Qt::QueuedConnection);
    }
  });
}

void Board::OpenOutputDevice(bool virtualOutput) {
  // The output device: "Tavrik" when the virtual microphone is checked and
  // there, else the stored one; then the monitor output.
  m_library->SetServerFrequency(m_voice->serverRate());
  FillDeviceList(virtualOutput);
  m_voice->RestoreMonitor();
  m_outputWatch.start();
  qCDebug(lcUi, "start-up: output device opened at %.1f ms", MillisecondsSinceStart());
  if (m_voiceDialog != nullptr) {
    m_voiceDialog->Refresh();  // opened before the server was known
  }
}

void Board::FillDeviceList(bool virtualOutput) {
  auto* list = m_built.Control<QComboBox>(kDeviceList);
  const QSignalBlocker quiet(list);
  list->clear();
  const auto devices = ListOutputDevices(*m_library);
  int listedVirtual = -1;
  for (const OutputDevice& listed : devices) {
    list->insertItem(listed.number - 1, ToQString(listed.name), listed.number);
    if (listed.name == kVirtualOutputName) {
      listedVirtual = listed.number - 1;
    }
  }
  // The virtual output is played into without becoming the stored choice:
  // unchecked, the board goes back to the device the user chose. It is
  // found by its name on the server; not there yet, it is taken as soon as
  // it is, and the default plays meanwhile.
  bool opened = true;
  const int position =
      virtualOutput && m_library->InitNamed(std::string(kVirtualOutputNode), std::string(kVirtualOutputName),
                                            kOutputFrequency)
          ? listedVirtual
          : OpenStoredDevice(*m_library, m_dataRoot, &opened);
  m_outputOpen = opened && !devices.empty();
  if (devices.empty()) {
    // Said where the user looks, in an entry that cannot be chosen; and the
    // list takes no typing, as there is nothing to choose.
    list->setEditable(false);
    list->addItem(QStringLiteral("（没有可用的播放设备）"), 0);
    if (auto* model = qobject_cast<QStandardItemModel*>(list->model())) {
      model->item(0)->setEnabled(false);
    }
    list->setCurrentIndex(0);
    return;
  }
  list->setCurrentIndex(ClampListPosition(position, list->count()));
}

void Board::TellNoOutput() {
  if (m_outputOpen || m_noOutputTold) {
    return;
  }
  m_noOutputTold = true;
  TellLater(QStringLiteral("没有可用的播放设备，按下的音效听不到。\n请接上耳机或音箱，或查看系统的声音设置，"
                           "然后重新打开本程序。"),
            QStringLiteral("信息："));
}

void Board::TellLater(const QString& text, const QString& caption, bool* shown) {
  if (shown != nullptr) {
    if (*shown) {
      return;
    }
    *shown = true;
  }
  QMetaObject::invokeMethod(
      this,
      [this, text, caption, shown] {
        SkinManager::Instance().ShowMessageBox(this, text, caption);
        if (shown != nullptr) {
          *shown = false;
        }
      },
      Qt::QueuedConnection);
}

void Board::OpenVoiceOutput() {
  if (m_voiceDialog == nullptr) {
    VoiceOutputDialog::Board board;
    board.reopen = [this](bool virtualOutput) {
      m_engine.StopPlayback();
      m_library->Free();
      ++m_reopens;
      if (virtualOutput) {
        FillDeviceList(true);
      } else {
        ReopenWhenVirtualOutputUnlisted(std::chrono::steady_clock::now() + std::chrono::milliseconds(1500),
                                        m_reopens);
      }
    };
    board.play = [this](const std::string& path) { m_engine.PlayFile(path); };
    board.evenLoudness = [this](bool on) {
      if (on) {
        MeasureSlotsInBackground(1);
      }
    };
    board.osc = [this] { return ListenForOsc(); };
    board.tell = [this](const QString& text) {
      SkinManager::Instance().ShowMessageBox(m_voiceDialog.get(), text, QStringLiteral("信息："));
    };
    m_voiceDialog = std::make_unique<VoiceOutputDialog>(*m_voice, *m_library, m_dataRoot, std::move(board));
  }
  m_voiceDialog->Open();
}

void Board::ReopenWhenVirtualOutputUnlisted(std::chrono::steady_clock::time_point deadline, int reopen) {
  if (reopen != m_reopens) {
    return;  // checked again meanwhile: that reopen stands
  }
  const auto devices = ListOutputDevices(*m_library);
  const bool listed = std::any_of(devices.begin(), devices.end(), [](const OutputDevice& device) {
    return device.name == kVirtualOutputName;
  });
  if (listed && std::chrono::steady_clock::now() < deadline) {
    QTimer::singleShot(10, this,
                       [this, deadline, reopen] { ReopenWhenVirtualOutputUnlisted(deadline, reopen); });
    return;
  }
  FillDeviceList(false);
}

void Board::WatchOutput() {
  switch (m_library->WatchOutput()) {
    case OutputChange::None:
      break;
    case OutputChange::Lost:
      // Said once for each loss, however often the user presses meanwhile;
      // the sound goes on on the default device whether it is read or not.
      TellLater(QStringLiteral("播放设备已断开，现在用系统默认设备播放；设备回来后自动切回。"),
                QStringLiteral("信息："), &m_lossShown);
      break;
    case OutputChange::ServerLost:
      m_healDevices = true;
      TellLater(QStringLiteral("声音服务已断开，暂时没有声音；服务回来后自动恢复播放。"),
                QStringLiteral("信息："), &m_lossShown);
      break;
    case OutputChange::Returned:
      break;
    case OutputChange::NoOutput:
      // The device chosen at the start or in the list, and the default,
      // did not open: a press made while they were tried, or else the next
      // one, says why nothing is heard.
      m_outputOpen = false;
      if (m_playingSlot != 0) {
        TellNoOutput();
      }
      break;
  }
  // A server that starts without the board's devices (one that reads no
  // drop-in) has them made again as soon as it answers; the library then
  // finds "Tavrik" at a later look.
  if (m_healDevices && m_voice->available()) {
    m_voice->Heal([this](bool healed) { m_healDevices = m_healDevices && !healed; });
  }
  // The monitor is opened again by the library when its device returns;
  // the message promises no more than that.
  // A monitor chosen (or restored) whose device is listed but did not open.
  if (m_library->TakeMonitorFailed()) {
    TellLater(QStringLiteral("无法打开监听设备"), QStringLiteral("信息："));
  }
  if (m_library->TakeMonitorLost()) {
    TellLater(QStringLiteral("监听设备已断开，监听暂停；设备回来后自动恢复。"), QStringLiteral("信息："),
              &m_monitorLossShown);
  }
}

void Board::closeEvent(QCloseEvent* event) {
  m_engine.StopCurrentStream();
  SetShowState(this, ShowState::Normal);
  if (m_tray->Available()) {
    hide();
  } else {
    showMinimized();  // no tray to come back from: stay on the taskbar
  }
  m_tray->Place();
  event->ignore();
}

void Board::HideToTray() {
  SlideAwayHide(this, m_tray->Available());
}

void Board::EndProgram() {
  QCoreApplication::exit(0);
}

void Board::ShowPage(int page) {
  if (auto* pages = m_built.Control<QStackedWidget>(kPages)) {
    // A control of the page that goes would hand the focus to the first
    // control of the page that comes (on the search page, the search box,
    // whose focus clears its hint): the board keeps it instead.
    if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && pages->isAncestorOf(focused)) {
      setFocus(Qt::OtherFocusReason);
    }
    pages->setCurrentIndex(page - 1);
    if (page == 4) {
      EnsureKeynotePage(m_built.Control(kKeynoteBrowser), WebAddress(BuildWebHosts(), WebLink::KeynotePage));
    }
  }
}

void Board::OpenSlotMenu(int slot) {
  const MenuItemDescription* chosen = MenuRenderer::PopUpAtPointer(SlotMenu(), this, QCursor::pos());
  // Chosen or dismissed, both dialogs now serve this slot.
  m_hotkeyTarget = HotkeyEntryOfSlot(slot);
  m_namingTarget = slot;
  if (m_hotkeyDialog != nullptr) {
    m_hotkeyDialog->SetTargetEntry(m_hotkeyTarget);
  }
  if (m_namingDialog != nullptr) {
    m_namingDialog->SetTargetSlot(m_namingTarget);
  }
  if (chosen != nullptr) {
    OnMenuItem(*chosen);
  }
}

void Board::OpenSkinMenu() {
  if (const MenuItemDescription* chosen = MenuRenderer::PopUpAtPointer(SkinMenu(), this, QCursor::pos())) {
    OnMenuItem(*chosen);
  }
}

void Board::OpenMainMenu() {
  if (const MenuItemDescription* chosen = MenuRenderer::PopUpAtPointer(MainMenu(), this, QCursor::pos())) {
    OnMenuItem(*chosen);
  }
}

void Board::ApplySkin(int picture) {
  const SkinScheme* scheme = SchemeByPicture(picture);
  if (scheme == nullptr) {
    return;
  }
  if (scheme->picture != 0) {
    m_skins.ApplyBuiltInSkin(*scheme);
    return;
  }
  const QString path = QFileDialog::getOpenFileName(this);
  if (!path.isEmpty()) {
    m_skins.ChooseCustomSkin(path.toStdString());
  }
}

void Board::OnMenuItem(const MenuItemDescription& item) {
  const WebHosts& hosts = BuildWebHosts();
  switch (item.command) {
    case MenuCommand::ApplySkin:
      ApplySkin(item.argument);
      break;
    case MenuCommand::AssignSoundFile:
      AssignSoundFile();
      break;
    case MenuCommand::OpenHotkeyDialog:
      OpenHotkeyDialog(m_hotkeyTarget);
      break;
    case MenuCommand::CopyPlayCommand:
      QGuiApplication::clipboard()->setText(ToQString(PlayCommandText(m_namingTarget)));
      break;
    case MenuCommand::OpenTrimDialog:
      OpenTrimDialog(m_namingTarget);
      break;
    case MenuCommand::OpenShopPage:
      OpenWebAddress(WebAddress(hosts, WebLink::ShopTrayItem));
      break;
    case MenuCommand::OpenSitePage:
      OpenWebAddress(WebAddress(hosts, WebLink::SiteTrayItem));
      break;
    case MenuCommand::ShowWindow:
      ShowMainWindow(this);
      break;
    case MenuCommand::HideToTray:
      HideToTray();
      break;
    case MenuCommand::EndProgram:
      EndProgram();
      break;
    case MenuCommand::OpenVoiceOutput:
      OpenVoiceOutput();
      break;
    case MenuCommand::UpgradeVersion:
      ShowUpgradeNotice();
      break;
    case MenuCommand::CleanSystem:
      RunCleanupScript();
      break;
    case MenuCommand::SetAutostart:
      OpenAutostartDialog();
      break;
  }
}

void Board::SearchKeynotes() {
  auto* box = m_built.Control<QLineEdit>(kSearchBox);
  OpenWebAddress(SearchAddress(BuildWebHosts(), box->text().toStdString()));
  box->setText(ToQString(kSearchHint));
}

void Board::ChangeDevice() {
  auto* list = m_built.Control<QComboBox>(kDeviceList);
  const int index = list->currentIndex();
  ChangeOutputDevice(*m_library, m_dataRoot, index >= 0 ? list->itemData(index).toInt() : -1);
}

void Board::OnEvent(MainWindowHandler handler, int argument, int value) {
  const WebHosts& hosts = BuildWebHosts();
  switch (handler) {
    case MainWindowHandler::PlaySlot:
      Carry(BoardRequest::Play(argument));
      break;
    case MainWindowHandler::OpenSlotMenu:
      OpenSlotMenu(argument);
      break;
    case MainWindowHandler::StopPlayback:
      Carry(BoardRequest::Stop());
      break;
    case MainWindowHandler::SetVolume:
      Carry(BoardRequest::Volume(value));
      break;
    case MainWindowHandler::ChangeOutputDevice:
      ChangeDevice();
      break;
    case MainWindowHandler::OpenContactPage:
      OpenWebAddress(WebAddress(hosts, WebLink::ContactButton));
      break;
    case MainWindowHandler::OpenSitePage:
      OpenWebAddress(WebAddress(hosts, WebLink::SiteButton));
      break;
    case MainWindowHandler::OpenShopPage:
      OpenWebAddress(WebAddress(hosts, WebLink::ShopButton));
      break;
    case MainWindowHandler::SearchKeynotes:
      SearchKeynotes();
      break;
    case MainWindowHandler::OpenKeynoteSite:
      OpenWebAddress(WebAddress(hosts, WebLink::KeynoteButton));
      break;
    case MainWindowHandler::ClearSearchBox:
      m_built.Control<QLineEdit>(kSearchBox)->clear();
      break;
  }
}

}  // namespace tavrik
