// The board's decoder over the real libsndfile, given what a slot can name
// besides a sound: something that is no file, a file cut short, nothing.
// Each refusal must leave one true line in the log and must never wait.
#include "audio/platform/sndfile/sound_file_decoder.h"
#include "tests/support/recording_log_sink.h"
#include "tests/support/sound_fixtures.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <future>

namespace tavrik {
namespace {

constexpr int kRate = 44100;
constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

TEST(SoundFileDecoderTest, WhatCannotPlaySaysWhyInOneTrueLineWithoutWaiting) {
  const std::string folder = test::MakeTempFolder("decoder");
  const std::string whole = folder + "/whole.mp3";
  ASSERT_TRUE(test::WriteToneFile(whole, kMp3, kRate, 3));
  const std::string bytes = test::FileContent(whole);
  ASSERT_GT(bytes.size(), 2000u);
  ASSERT_TRUE(test::PutFile(folder + "/cut.mp3", bytes.substr(0, 1000)));
  ASSERT_TRUE(test::PutFile(folder + "/text.mp3", "a note someone saved as .mp3\n"));
  ASSERT_TRUE(test::PutFile(folder + "/empty.mp3", ""));
  ASSERT_EQ(::mkfifo((folder + "/fifo.mp3").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero.mp3").c_str()), 0);
  ASSERT_TRUE(test::MakeFolder(folder + "/folder.mp3"));

  struct Case {
    const char* what;
    const char* name;
    const char* logged;  // nullptr: it plays, or nothing is worth a line
  };
  const Case cases[] = {
      {"a FIFO", "fifo.mp3", " is a FIFO, not a sound file"},
      {"a link to /dev/zero", "zero.mp3", " is a device, not a sound file"},
      {"a folder named .mp3", "folder.mp3", " is a folder, not a sound file"},
      {"an MP3 cut short", "cut.mp3",
       " cannot be decoded: its sound could not be read (the file looks cut short"},
      {"text named .mp3", "text.mp3", " cannot be decoded: Format not recognised."},
      {"an empty file", "empty.mp3", " cannot be decoded: the file is empty"},
      {"a missing file", "gone.mp3", ": No such file or directory"},
      {"a slot without a file", "", nullptr},
      {"a whole MP3", "whole.mp3", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/" + c.name;
    const test::RecordingLogSink log;
    auto opening =
        std::async(std::launch::async, [&path] { return SoundFileDecoder::Open(path, kRate) != nullptr; });
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // A reader blocked on the FIFO is let go by a writer that comes and goes.
      const int writer = ::open((folder + "/fifo.mp3").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {
        ::close(writer);
      }
      ADD_FAILURE() << "the decoder waited on " << path;
    }
    EXPECT_EQ(opening.get(), c.logged == nullptr && c.name[0] != '\0');
    const std::vector<std::string> lines = log.lines();
    if (c.logged == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    EXPECT_EQ(lines.size(), 1u);
    if (lines.empty()) {
      continue;
    }
    EXPECT_EQ(lines.front().rfind("tavrik.audio: ", 0), 0u) << lines.front();
    EXPECT_NE(lines.front().find(path + c.logged), std::string::npos) << lines.front();
    EXPECT_EQ(lines.front().find("possibly a pipe"), std::string::npos) << lines.front();
  }
}

}  // namespace
}  // namespace tavrik
