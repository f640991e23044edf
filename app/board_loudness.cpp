// Even loudness: the slots' sounds measured on the measuring thread, the
// results stored on this one, and the trim window.
#include "app/board.h"

#include "app/dialogs/trim_dialog.h"
#include "audio/loudness.h"
#include "audio/platform/sndfile/loudness_meter.h"
#include "log/log.h"
#include "settings/data_files.h"
#include "settings/setting_registry.h"

#include <QTimer>
#include <cmath>

namespace tavrik {

std::unique_ptr<LoudnessWorker> Board::MakeLoudnessWorker() {
  // Each result crosses to the interface thread, which alone writes settings;
  // a result that arrives after the board has gone is dropped with it.
  return std::make_unique<LoudnessWorker>(
      MeasureLoudness, LowerThreadPriority, [this](LoudnessWorker::Result result) {
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { StoreMeasurement(result); }, Qt::QueuedConnection);
      });
}

void Board::StoreMeasurement(const LoudnessWorker::Result& result) {
  // The slot may have been given another file meanwhile: that one is
  // measured on its own.
  if (!result.stamp || m_slots.SlotPath(result.slot) != result.path) {
    return;
  }
  // A file that cannot be decoded is stored as silence, so that it is not
  // decoded again at every press; it plays (or not) at its trim alone.
  const MeasuredLoudness loudness = result.loudness.value_or(MeasuredLoudness{-HUGE_VAL, -HUGE_VAL});
  if (!WriteSlotLoudness(m_dataRoot, result.slot, {loudness, *result.stamp, result.path})) {
    LogWarning(LogCategory::Audio,
               "the loudness of slot " + std::to_string(result.slot) + " cannot be stored");
    return;
  }
  if (LogEnabled(LogCategory::Audio, LogLevel::Info)) {
    LogInfo(LogCategory::Audio, "slot " + std::to_string(result.slot) +
                                    " measured: " + std::to_string(loudness.integratedLufs) + " LUFS, " +
                                    std::to_string(loudness.truePeakDb) + " dBTP");
  }
}

void Board::MeasureSlotsInBackground(int fromSlot) {
  // With even loudness off nothing is measured, and nothing is written; the
  // pass runs when it is checked.
  if (fromSlot > kSlotCount || (fromSlot == 1 && !ReadBooleanSetting(m_dataRoot, Setting::EvenLoudness))) {
    return;
  }
  const std::string path = m_slots.SlotPath(fromSlot);
  if (SlotWantsMeasuring(m_dataRoot, fromSlot, path)) {
    m_loudness->Enqueue(fromSlot, path);
  }
  QTimer::singleShot(0, this, [this, fromSlot] { MeasureSlotsInBackground(fromSlot + 1); });
}

void Board::OpenTrimDialog(int slot) {
  if (m_trimDialog == nullptr) {
    TrimDialog::Board board;
    board.preview = [this](int target, double trimDb) { m_slots.PlaySlot(target, trimDb); };
    board.tell = [this](const QString& text) {
      SkinManager::Instance().ShowMessageBox(m_trimDialog.get(), text, QStringLiteral("信息："));
    };
    m_trimDialog = std::make_unique<TrimDialog>(m_dataRoot, std::move(board));
  }
  m_trimDialog->Open(slot);
}

}  // namespace tavrik
