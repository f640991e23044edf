#pragma once

#include "audio/latency_self_test.h"
#include "ui/voice_output_description.h"
#include "ui/window_builder.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrik {

class AudioLibrary;
class VoiceOutput;

// The window "输出设置": the virtual microphone, the user's microphone mixed
// into it, the monitor output, the latency self-test and even loudness. Made when it
// is first opened and kept; its close box only hides it.
class VoiceOutputDialog : public QWidget {
public:
  struct Board {
    // Opens "Tavrik" (true) or the stored output in place of the open one,
    // and shows it in the board's list.
    std::function<void(bool virtualOutput)> reopen;
    // Plays a file as a press does.
    std::function<void(const std::string& path)> play;
    // A skinned message about a choice that could not be carried out.
    std::function<void(const QString& text)> tell;
    // "音量均衡" was checked (true) or unchecked, and stored.
    std::function<void(bool on)> evenLoudness;
    // The OSC port was stored (0: off): the board listens afresh; false when
    // it cannot listen there.
    std::function<bool()> osc;
  };

  VoiceOutputDialog(VoiceOutput& voice, AudioLibrary& library, std::string dataRoot, Board board);

  // Shows the stored choices, on top, with the focus on "虚拟麦克风".
  void Open();
  // Shows the choices afresh when the window is open (the sound server
  // became known meanwhile).
  void Refresh();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void OnEvent(VoiceOutputHandler handler);
  void ShowStored();
  void SetVirtualMicrophone();
  void SetMixMicrophone();
  void TellUnsaved();
  void ChooseMonitor();
  void SetEvenLoudness();
  void SetOsc();
  void RunSelfTest();
  void PlaySelfTestClick();
  void AwaitSelfTestClick();
  void FinishSelfTest();

  VoiceOutput& m_voice;
  AudioLibrary& m_library;
  std::string m_dataRoot;
  Board m_board;
  BuiltWindow m_built;
  // The self-test under way: its ear, the clicks played and the times heard.
  std::unique_ptr<LatencySelfTest> m_selfTest;
  int m_selfTestClicks = 0;
  std::vector<double> m_selfTestTimes;
  std::chrono::steady_clock::time_point m_selfTestDeadline;
};

}  // namespace tavrik
