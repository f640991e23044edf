// Binding a file to a slot: the names a sound may take, and the move that
// never replaces a file.
#include "audio/slot_assignment.h"
#include "settings/data_files.h"
#include "settings/ini_file.h"
#include "tests/support/recording_log_sink.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <filesystem>

namespace tavrik {
namespace {

TEST(SlotAssignmentTest, NamesThatCannotBecomeAFileAreRefused) {
  struct Case {
    std::string name;
    NameProblem problem;
  };
  const Case cases[] = {
      {"boom", NameProblem::None},
      {"掌声 2", NameProblem::None},
      {".hidden", NameProblem::None},
      {"", NameProblem::Empty},
      {"a/b", NameProblem::Separator},
      {"../x", NameProblem::Separator},
      {"a\\b", NameProblem::Separator},
      {".", NameProblem::DotName},
      {"..", NameProblem::DotName},
      {"two\nlines", NameProblem::Unusable},
      {std::string(252, 'x'), NameProblem::Unusable},  // with ".mp3" past 255 bytes
      {std::string(251, 'x'), NameProblem::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckSoundName(c.name), c.problem) << c.name;
  }
}

class SlotAssignmentFiles : public ::testing::Test {
protected:
  void SetUp() override {
    m_run = test::MakeTempFolder("assign");
    ASSERT_TRUE(test::MakeFolder(m_run + "/data"));
    ASSERT_TRUE(test::MakeFolder(m_run + "/mp3"));
    m_elsewhere = test::MakeTempFolder("chosen");
  }

  std::string Chosen(const std::string& name, const std::string& content) {
    const std::string path = m_elsewhere + "/" + name;
    EXPECT_TRUE(test::PutFile(path, content));
    return path;
  }

  static std::string Content(const std::string& path) { return test::FileContent(path); }

  static bool Exists(const std::string& path) { return std::filesystem::exists(FsPath(path)); }

  std::string Setting(std::string_view file, int slot) {
    return ReadSetting(m_run + std::string(file), "配置", SlotKey(slot));
  }

  std::string m_run;
  std::string m_elsewhere;
};

TEST_F(SlotAssignmentFiles, CopyThenMoveBindsTheSlot) {
  ASSERT_TRUE(CopyToTemporarySoundFile(m_run, Chosen("clap.ogg", "first")));
  EXPECT_EQ(Content(m_run + "/mp3/.mp3"), "first");
  ASSERT_EQ(ConfirmSoundName(m_run, 3, "boom"), AssignResult::Assigned);
  EXPECT_EQ(Content(m_run + "/mp3/boom.mp3"), "first");  // the bytes as chosen
  EXPECT_FALSE(Exists(m_run + "/mp3/.mp3"));
  EXPECT_EQ(Setting(kPathsFile, 3), m_run + "/mp3/boom.mp3");
  EXPECT_EQ(Setting(kTitlesFile, 3), "boom");
}

TEST_F(SlotAssignmentFiles, ATakenNameIsNeverReplaced) {
  CopyToTemporarySoundFile(m_run, Chosen("a.wav", "first"));
  ASSERT_EQ(ConfirmSoundName(m_run, 3, "boom"), AssignResult::Assigned);
  CopyToTemporarySoundFile(m_run, Chosen("b.wav", "second"));
  EXPECT_EQ(ConfirmSoundName(m_run, 4, "boom"), AssignResult::NameTaken);
  EXPECT_EQ(Content(m_run + "/mp3/boom.mp3"), "first");
  EXPECT_EQ(Content(m_run + "/mp3/.mp3"), "second");  // kept for another name
  EXPECT_EQ(Setting(kPathsFile, 4), "");
  EXPECT_EQ(ConfirmSoundName(m_run, 4, "bang"), AssignResult::Assigned);
  EXPECT_EQ(Content(m_run + "/mp3/bang.mp3"), "second");
}

TEST_F(SlotAssignmentFiles, RefusedNamesTouchNothing) {
  CopyToTemporarySoundFile(m_run, Chosen("a.wav", "first"));
  for (const char* name : {"", "../x", "a/b", ".."}) {
    EXPECT_EQ(ConfirmSoundName(m_run, 5, name), AssignResult::Refused) << name;
  }
  EXPECT_EQ(Content(m_run + "/mp3/.mp3"), "first");
  EXPECT_FALSE(Exists(m_run + "/x.mp3"));
  EXPECT_FALSE(Exists(m_run + "/data/路径.ini"));
  EXPECT_FALSE(Exists(m_run + "/data/标题.ini"));
}

TEST_F(SlotAssignmentFiles, NothingToMoveIsNotATakenName) {
  EXPECT_EQ(ConfirmSoundName(m_run, 2, "boom"), AssignResult::NothingToName);
  EXPECT_FALSE(Exists(m_run + "/mp3/boom.mp3"));
  EXPECT_FALSE(Exists(m_run + "/data/路径.ini"));
}

// A copy that fails must not leave an earlier attempt's file, or a part of
// this one, to be named and bound to a slot. (A FIFO, which a copy would wait
// on, is a case of platform/posix/.)
TEST_F(SlotAssignmentFiles, AFailedCopyLeavesNothingToName) {
  const test::RecordingLogSink log;
  ASSERT_TRUE(test::PutFile(m_run + "/mp3/.mp3", "abandoned earlier"));
  for (const std::string& chosen : {m_elsewhere + "/missing.wav", m_elsewhere}) {
    SCOPED_TRACE(chosen);
    EXPECT_FALSE(CopyToTemporarySoundFile(m_run, chosen));
    EXPECT_FALSE(Exists(m_run + "/mp3/.mp3"));
    EXPECT_EQ(ConfirmSoundName(m_run, 3, "boom"), AssignResult::NothingToName);
    EXPECT_FALSE(Exists(m_run + "/mp3/boom.mp3"));
    ASSERT_TRUE(test::PutFile(m_run + "/mp3/.mp3", "abandoned earlier"));
  }
  EXPECT_EQ(Setting(kPathsFile, 3), "");
  EXPECT_EQ(log.Count("tavrik.audio", "cannot copy"), 2);
}

// The move and the two writes take effect together, or the result says
// which did not: a path that cannot be stored puts the file back, a title
// that cannot be stored leaves the slot playing its new file.
TEST_F(SlotAssignmentFiles, AWriteThatFailsIsToldAndLeavesNoHalfBinding) {
  struct Case {
    std::string_view blocked;  // made a folder, so that no write can replace it
    AssignResult result;
    bool moved;
    std::string path;  // key 3 of the path file afterwards
  };
  const Case cases[] = {
      {kPathsFile, AssignResult::PathNotStored, false, ""},
      {kTitlesFile, AssignResult::TitleNotStored, true, "/mp3/boom.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blocked));
    SetUp();
    ASSERT_TRUE(test::MakeFolder(m_run + std::string(c.blocked)));
    ASSERT_TRUE(CopyToTemporarySoundFile(m_run, Chosen("clap.ogg", "chosen")));
    EXPECT_EQ(ConfirmSoundName(m_run, 3, "boom"), c.result);
    EXPECT_EQ(Exists(m_run + "/mp3/boom.mp3"), c.moved);
    EXPECT_EQ(Exists(m_run + "/mp3/.mp3"), !c.moved) << "waits for another try";
    EXPECT_EQ(Setting(kPathsFile, 3), c.path.empty() ? "" : m_run + c.path);
    EXPECT_EQ(Setting(kTitlesFile, 3), "");
  }
}

}  // namespace
}  // namespace tavrik
