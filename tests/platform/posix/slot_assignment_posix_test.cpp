// Binding a file to a slot where POSIX has files of its own kinds: a FIFO
// chosen as the sound is refused without waiting on it.
#include "audio/slot_assignment.h"
#include "tests/support/recording_log_sink.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <filesystem>

namespace tavrik {
namespace {

TEST(SlotAssignmentPosixTest, AFifoIsNoSoundAndLeavesNothingToName) {
  const test::RecordingLogSink log;
  const std::string run = test::MakeTempFolder("assign");
  ASSERT_TRUE(test::MakeFolder(run + "/data"));
  ASSERT_TRUE(test::MakeFolder(run + "/mp3"));
  ASSERT_TRUE(test::PutFile(run + "/mp3/.mp3", "abandoned earlier"));
  const std::string fifo = test::MakeTempFolder("chosen") + "/pipe.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(CopyToTemporarySoundFile(run, fifo));
  EXPECT_FALSE(std::filesystem::exists(run + "/mp3/.mp3"));
  EXPECT_EQ(ConfirmSoundName(run, 3, "boom"), AssignResult::NothingToName);
  EXPECT_FALSE(std::filesystem::exists(run + "/mp3/boom.mp3"));
  EXPECT_EQ(log.Count("tavrik.audio", "cannot copy"), 1);
}

}  // namespace
}  // namespace tavrik
