// The one road from every trigger to the engine: a click on a slot button,
// 停止播放 and the volume slider (Board::OnEvent), a hotkey
// (DispatchTable::DispatchHotkey) and a line on the board's request socket
// (`tavrik play 3`, a second start) all become a BoardRequest that Carry
// carries out here, on the interface thread.
#include "app/board.h"

#include "app/log_routing.h"
#include "app/osc_listener.h"
#include "app/request_server.h"
#include "app/request_socket.h"
#include "app/startup_core.h"
#include "app/tray.h"
#include "settings/data_files.h"
#include "settings/setting_registry.h"
#include "ui/qt_text.h"
#include "ui/window_motion.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <array>
#include <filesystem>

namespace tavrik {

namespace {

constexpr std::array<std::string_view, 4> kPageCaptions{"常用音效", "主持音效", "自定音效", "基调查询"};

bool NamesAFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

}  // namespace

RequestReply Board::Carry(const BoardRequest& request) {
  switch (request.kind) {
    case RequestKind::PlaySlot: {
      // As a click: the current sound stops whether or not the slot holds one.
      const int slot = request.number;
      const std::string path = m_slots.SlotPath(slot);
      m_slots.PlaySlot(slot);
      m_playingStream = m_engine.currentStream();
      m_playingSlot = slot;
      m_playingFile = path;
      if (!NamesAFile(path)) {
        return RequestReply::Fail(RequestOutcome::SlotEmpty, "slot " + std::to_string(slot) + " is empty");
      }
      TellNoOutput();
      if (!m_engine.Playing()) {
        return RequestReply::Fail(RequestOutcome::Unplayable,
                                  "slot " + std::to_string(slot) + ": cannot play " + path);
      }
      return {};
    }
    case RequestKind::Stop:
      m_engine.StopPlayback();
      return {};
    case RequestKind::SetVolume:
      if (auto* slider = m_built.Control<QSlider>(main_window::kVolumeSlider)) {
        const QSignalBlocker quiet(slider);  // the slider follows; its own move is not a second request
        slider->setValue(request.number);
      }
      m_engine.SetVolumeFromSlider(request.number);
      return {};
    case RequestKind::Status: {
      const BoardStatus status = Status();
      return {RequestOutcome::Done, {}, request.json ? FormatStatusJson(status) : FormatStatusText(status)};
    }
    case RequestKind::Show:
      ShowInFront();
      return {};
    case RequestKind::Hide:
      if (isVisible()) {
        HideToTray();
      }
      return {};
  }
  return RequestReply::Fail(RequestOutcome::Failed, "unknown request");
}

BoardStatus Board::Status() const {
  BoardStatus status;
  status.playing = m_engine.Playing();
  if (status.playing && m_engine.currentStream() == m_playingStream) {
    status.slot = m_playingSlot;
    status.file = m_playingFile;
    status.title = ReadTextSetting(m_dataRoot, Setting::SlotTitle, m_playingSlot);
  }
  if (const auto* slider = m_built.Control<QSlider>(main_window::kVolumeSlider)) {
    status.volume = slider->value();
  }
  if (const auto* devices = m_built.Control<QComboBox>(main_window::kDeviceList)) {
    status.device = devices->currentText().toStdString();
  }
  if (const auto* pages = m_built.Control<QStackedWidget>(main_window::kPages)) {
    status.page = pages->currentIndex() + 1;
  }
  if (status.page >= 1 && status.page <= static_cast<int>(kPageCaptions.size())) {
    status.pageCaption = std::string(kPageCaptions[static_cast<std::size_t>(status.page - 1)]);
  }
  return status;
}

void Board::ShowInFront() {
  // Hidden in the tray or minimised: back, restored and centred, as the tray
  // brings it; then in front of the others.
  if (!isVisible() || isMinimized()) {
    show();
    SetShowState(this, ShowState::Centred);
  }
  raise();
  activateWindow();
}

int Board::PlayingSlot() const {
  return m_engine.Playing() && m_engine.currentStream() == m_playingStream ? m_playingSlot : 0;
}

bool Board::ListenForOsc() {
  m_osc.reset();  // the old port is free before the new one is taken
  const int port = ReadNumberSetting(m_dataRoot, Setting::OscPort);
  OscHooks hooks{[this](const BoardRequest& request) { Carry(request); }, [this] { return PlayingSlot(); }};
  m_osc = StartOscListener(ReadTextSetting(m_dataRoot, Setting::OscAddress), port, std::move(hooks));
  return port == 0 || m_osc != nullptr;
}

void Board::ListenForRequests() {
  const std::string path = RequestSocketPath(OwnExecutableName());
  m_requests = ServeRequests(path, [this](const BoardRequest& request) { return Carry(request); });
  if (m_requests == nullptr) {
    qCWarning(lcUi, "no request socket at %s: the command line cannot reach this board", path.c_str());
  }
}

}  // namespace tavrik
