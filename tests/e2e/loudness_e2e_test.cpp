// A slot's trim, set as a host does: the slot menu's "音量微调…", the slider
// moved with the keyboard, "试听" heard at the new trim, "确认" stored, and the
// next press played at it.
#include "audio/loudness.h"
#include "settings/setting_registry.h"
#include "tests/e2e/board_fixture.h"
#include "ui/trim_dialog_description.h"
#include "ui/voice_output_description.h"

#include <cmath>

namespace tavrik::e2e {
namespace {

class LoudnessTest : public BoardTest {
protected:
  // Clicks a control of the trim window or of another `description`.
  static void ClickIn(unsigned long window, const ControlName& name,
                      const WindowDescription& description = TrimDialogDescription()) {
    ClickControl(window, name, description);
  }
};

TEST_F(LoudnessTest, TheTrimWindowPreviewsStoresAndAppliesTheSlotsTrim) {
  const auto tone = Assign(3, "tone.wav", 7, 10);
  StartBoard();
  const std::string before = MappedBoardWindows();
  Click(SlotButtonName(3), 3);
  ASSERT_TRUE(WaitForPopup(before)) << "no slot menu";
  Shell("xdotool key Down Down Down Down Return");  // 自定义音效, 设置快捷键, 复制命令, 音量微调…
  const unsigned long window = FindWindow("^音量微调$", 5s);
  ASSERT_NE(window, 0u) << "no window 音量微调";

  // Twelve half-decibel steps down: -6 dB.
  std::string keys;
  for (int i = 0; i < 12; ++i) {
    keys += " Left";
  }
  Shell("xdotool key" + keys);
  const float gain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  MarkAudio();
  ClickIn(window, trim_dialog::kPreviewButton);
  ASSERT_TRUE(AwaitSound()) << "the preview played nothing";
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone, gain)) << "the preview plays at the slider's trim";
  EXPECT_EQ(ReadNumberSetting(m_run.path(), Setting::SlotTrim, 3), 0) << "a preview stores nothing";
  StopSound();

  ClickIn(window, trim_dialog::kConfirmButton);
  EXPECT_TRUE(WaitFor([window] { return !WindowMapped(window); }, 5s)) << "确认 leaves the window shown";
  EXPECT_EQ(ReadNumberSetting(m_run.path(), Setting::SlotTrim, 3), -60) << "stored in tenths of a decibel";

  // A press, by mouse, plays at the stored trim.
  MarkAudio();
  Click(SlotButtonName(3));
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone, gain));
  StopSound();
}

// "音量均衡", checked in the output window as a host does: stored, the slot's
// sound measured in the background, and the next press plays at the gain that
// brings it to -16 LUFS (or to the -1 dBTP ceiling, whichever is lower).
TEST_F(LoudnessTest, CheckingEvenLoudnessMeasuresTheSlotsAndPlaysThemAtTheTarget) {
  const auto tone = Assign(1, "tone.wav", 5, 10);
  const std::string path = m_run.File("mp3/tone.wav");
  StartBoard();
  EXPECT_FALSE(ReadBooleanSetting(m_run.path(), Setting::EvenLoudness)) << "off on a fresh board";
  const unsigned long window = OpenVoiceOutput();
  ASSERT_NE(window, 0u) << "no window 输出设置";
  ClickIn(window, voice_output::kEvenLoudnessBox, VoiceOutputDescription());
  ASSERT_TRUE(WaitFor([this] { return ReadBooleanSetting(m_run.path(), Setting::EvenLoudness); }, 5s))
      << "the check is not stored";

  std::optional<LoudnessRecord> record;
  ASSERT_TRUE(WaitFor(
      [&] {
        record = ReadSlotLoudness(m_run.path(), 1);
        return record.has_value();
      },
      30s))
      << "slot 1 was never measured";
  EXPECT_EQ(record->path, path);
  EXPECT_EQ(record->stamp, StampOf(path));
  const double gainDb = std::min(-16.0 - record->loudness.integratedLufs, -1.0 - record->loudness.truePeakDb);
  ASSERT_GT(std::fabs(gainDb), 0.5) << "a tone the board must change";

  MarkAudio();
  Click(SlotButtonName(1));
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone, static_cast<float>(std::pow(10.0, gainDb / 20.0))));
  StopSound();
}

}  // namespace
}  // namespace tavrik::e2e
