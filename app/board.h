#pragma once

#include "audio/audio_library.h"
#include "audio/loudness_worker.h"
#include "audio/playback_engine.h"
#include "audio/slot_table.h"
#include "control/board_request.h"
#include "hotkeys/dispatch_table.h"
#include "hotkeys/hotkey_service.h"
#include "skin/skin_manager.h"
#include "skin/skin_selection.h"
#include "ui/docking.h"
#include "ui/main_window_description.h"
#include "ui/menus.h"
#include "ui/window_builder.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace tavrik {

class DockingStrip;
class HotkeyDialog;
class NamingDialog;
class TrimDialog;
class VoiceDevices;
class VoiceOutput;
class VoiceOutputDialog;
class HotkeyService;
class Tray;

// The main window and the handlers of its events.
class Board : public QWidget {
public:
  explicit Board(std::string dataRoot);
  ~Board() override;

  // The creation handler, in its fixed order. False when another instance
  // runs: the process is to end with code 0.
  bool Start();

protected:
  void closeEvent(QCloseEvent* event) override;
  // Places the docking strip when the board reaches the right edge.
  void moveEvent(QMoveEvent* event) override;

private:
  // Every event of the board's controls, by the handler its binding names
  // (ui/main_window_description.cpp shows which control has which).
  void OnEvent(MainWindowHandler handler, int argument, int value);
  // Every request, whatever made it: a click, a hotkey, the command line.
  // The one road to the engine (app/board_requests.cpp).
  RequestReply Carry(const BoardRequest& request);
  BoardStatus Status() const;
  void ShowInFront();
  // The request socket beside the single-instance lock.
  void ListenForRequests();
  // The OSC listener, as the settings say (off, or the port and address);
  // started again when the output window changes them. False when it is
  // on but cannot listen.
  bool ListenForOsc();
  // The slot whose sound plays now, 0 when none does.
  int PlayingSlot() const;
  // Every menu item, by the command its description names
  // (ui/menus.cpp shows which item has which).
  void OnMenuItem(const MenuItemDescription& item);
  void ApplySkin(int picture);
  // Lists the outputs and opens "Tavrik" (`virtualOutput`) or the stored one.
  void FillDeviceList(bool virtualOutput = false);
  // Once a run, at the first press while no output device is open: why nothing is heard.
  void TellNoOutput();
  // A skinned message box, shown once the current event is done, so a
  // handler or a timer never waits on it. With `shown`, a cause that comes
  // again while its box is open is told once: the flag stays set until the
  // box is closed.
  void TellLater(const QString& text, const QString& caption, bool* shown = nullptr);
  void OpenVoiceOutput();
  // Start-up, once the voice devices' thread has answered.
  void OpenOutputDevice(bool virtualOutput);
  // Opens the stored output once "Tavrik", just removed, is no longer
  // listed (its number would shift the others'), looking every 10 ms on a
  // timer, at most until `deadline`.
  void ReopenWhenVirtualOutputUnlisted(std::chrono::steady_clock::time_point deadline, int reopen);
  // Even loudness (app/board_loudness.cpp): the trim window, the slots
  // measured in the background, a measurement stored.
  std::unique_ptr<LoudnessWorker> MakeLoudnessWorker();
  void OpenTrimDialog(int slot);
  void MeasureSlotsInBackground(int fromSlot);
  void StoreMeasurement(const LoudnessWorker::Result& result);
  void WatchOutput();
  void StyleMainWindow();
  void StyleMenuButton();
  void ColourSlotButtons();
  void StartTitlesThread();
  void TellWhenNothingIsKept();
  void MakeSearchBox();
  void ShowPage(int page);
  void OpenSlotMenu(int slot);
  void OpenSkinMenu();
  void OpenMainMenu();
  void SearchKeynotes();
  void ChangeDevice();
  void HideToTray();
  void EndProgram();
  void FadeStep();
  void CreateHotkeyDialog();
  void OpenHotkeyDialog(int entry);
  void ShowHotkeyAnswer(int entry);
  void TellDesktopState(DesktopState state);
  void DestroyHotkeyDialog();
  void CreateNamingDialog();
  void AssignSoundFile();
  // Docking (app/board_docking.cpp).
  void CreateDockingStrip();
  void StartDockingClock();
  void DockingCheck();
  void PlaceDockingStrip();
  void RevealFromStrip();
  void MoveBoard(int left, int top);
  ScreenRect WindowRect() const;
  // The extras of the main menu (app/board_extras.cpp).
  void OpenAutostartDialog();
  // A login entry of the packages' older place made to start this board.
  void FollowTheMovedPackage();
  void ShowUpgradeNotice();
  void RunCleanupScript();

  std::string m_dataRoot;
  std::unique_ptr<VoiceDevices> m_voiceDevices;
  std::unique_ptr<AudioLibrary> m_library;
  std::unique_ptr<VoiceOutput> m_voice;
  std::unique_ptr<VoiceOutputDialog> m_voiceDialog;
  // Looks at the output device twice a second: lost and back again.
  QTimer m_outputWatch;
  bool m_lossShown = false;
  // The sound server went: its devices of the board's are looked after at
  // each look until it is back with them.
  bool m_healDevices = false;
  // Counts the voice window's reopens: a wait for "Tavrik" to go ends when
  // another reopen came after it.
  int m_reopens = 0;
  bool m_monitorLossShown = false;
  bool m_outputOpen = true;              // false: no output device could be opened
  bool m_noOutputTold = false;           // the first press without one says why nothing is heard
  std::set<DesktopState> m_desktopTold;  // what the hotkeys' desktop did, told once a run
  PlaybackEngine m_engine;
  SlotTable m_slots;
  DispatchTable m_dispatch;
  BuiltWindow m_built;
  SkinPicturePanel m_banner;
  SkinTabStrip m_pageStrip;
  SkinSelection m_skins;
  std::unique_ptr<Tray> m_tray;
  std::unique_ptr<HotkeyService> m_hotkeys;
  std::unique_ptr<HotkeyDialog> m_hotkeyDialog;
  std::unique_ptr<NamingDialog> m_namingDialog;
  std::unique_ptr<TrimDialog> m_trimDialog;
  // Measures the slots' sounds, one at a time, at the lowest priority.
  std::unique_ptr<LoudnessWorker> m_loudness;
  std::unique_ptr<DockingStrip> m_strip;
  std::unique_ptr<QObject> m_requests;
  std::unique_ptr<QObject> m_osc;
  // What the last slot played started: status tells it while that stream
  // plays (the voice dialog's test sound is no slot's).
  StreamHandle m_playingStream = 0;
  int m_playingSlot = 0;
  std::string m_playingFile;
  QTimer m_dockingClock;  // `时钟1`
  QTimer m_fade;
  int m_fadeStep = 0;
  std::thread m_titlesThread;
  // The slot the dialogs serve, set when a slot menu closes.
  int m_hotkeyTarget = 0;
  int m_namingTarget = 0;
};

}  // namespace tavrik
