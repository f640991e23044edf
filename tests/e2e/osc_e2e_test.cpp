// OSC against the running board, on the loopback address only: play, stop
// and volume from a socket of the test's (and the volume once from liblo's
// own `oscsend`), the "/tavrik/playing" answer to the sender, malformed
// packets dropped and counted in the log, and a flood of 100,000 packets
// after which a click still plays at once.
#include "settings/setting_registry.h"
#include "tests/e2e/board_fixture.h"
#include "ui/voice_output_description.h"

#include <arpa/inet.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace tavrik::e2e {
namespace {

using Bytes = std::vector<unsigned char>;

// An OSC message as liblo writes it; `types` "i", "f" or "" with `value`.
Bytes Message(const char* path, const char* types = "", double value = 0) {
  lo_message message = lo_message_new();
  if (types[0] == 'i') {
    lo_message_add_int32(message, static_cast<int>(value));
  } else if (types[0] == 'f') {
    lo_message_add_float(message, static_cast<float>(value));
  }
  std::size_t size = 0;
  void* data = lo_message_serialise(message, path, nullptr, &size);
  Bytes bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  std::free(data);
  lo_message_free(message);
  return bytes;
}

Bytes Raw(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

class OscTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(m_socket, 0);
    sockaddr_in local = Loopback(0);
    ASSERT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    m_port = FreePort();
    WriteSetting(m_run.File("data/配置.ini"), "设置", "OSC端口", std::to_string(m_port));
  }

  void TearDown() override {
    close(m_socket);
    BoardTest::TearDown();
  }

  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // A UDP port on the loopback address nobody holds now.
  static int FreePort() {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(0);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
  }

  void Send(const Bytes& packet) const {
    const sockaddr_in board = Loopback(m_port);
    sendto(m_socket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&board),
           sizeof(board));
  }

  // The next "/tavrik/playing" the board sends this socket; nothing within
  // `timeout`.
  std::optional<int> AwaitPlaying(std::chrono::milliseconds timeout = 3s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd wait{m_socket, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      unsigned char buffer[512];
      const ssize_t got = recv(m_socket, buffer, sizeof(buffer), 0);
      if (got <= 0) {
        continue;
      }
      int result = 0;
      lo_message message = lo_message_deserialise(buffer, static_cast<std::size_t>(got), &result);
      const char* path = lo_get_path(buffer, got);
      std::optional<int> slot;
      if (message != nullptr && path != nullptr && std::string_view(path) == "/tavrik/playing" &&
          std::string_view(lo_message_get_types(message)) == "i") {
        slot = lo_message_get_argv(message)[0]->i;
      }
      if (message != nullptr) {
        lo_message_free(message);
      }
      if (slot) {
        return slot;
      }
    }
  }

  std::string BoardLog() const {
    std::ifstream in(m_run.File("data/tavrik.log"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The packets dropped, summed over the log's summary lines.
  long DroppedInLog() const {
    static const std::regex line("OSC: dropped ([0-9]+) packets");
    const std::string log = BoardLog();
    long total = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
      total += std::stol((*it)[1]);
    }
    return total;
  }

  // Clicks a control of the output window.
  static void ClickIn(unsigned long window, const ControlName& name) {
    ClickControl(window, name, VoiceOutputDescription());
  }

  int m_socket = -1;
  int m_port = 0;
};

TEST_F(OscTest, PlayStopAndVolumeReachTheEngineAndTheSenderHearsWhatPlays) {
  const auto tone = Assign(3, "tone.wav", 21, 10);  // long enough never to end by itself here
  Assign(4, "short.wav", 26, 1);
  StartBoard();

  // liblo's own tool, as a deck's bridge would send it.
  const std::string sent =
      Shell("oscsend 127.0.0.1 " + std::to_string(m_port) + " /tavrik/volume i 50 2>&1; echo $?");
  ASSERT_EQ(sent, "0") << sent;

  MarkAudio();
  Send(Message("/tavrik/play", "i", 3));
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone, 0.5f)) << "at the volume oscsend set";
  EXPECT_EQ(AwaitPlaying(), 3);

  MarkAudio();
  Send(Message("/tavrik/stop"));
  EXPECT_TRUE(FallsSilent(3s, 30ms));
  EXPECT_EQ(AwaitPlaying(), 0);

  // A float volume, as a fader sends it; the next sound plays at it.
  Send(Message("/tavrik/volume", "f", 100.0));
  MarkAudio();
  Send(Message("/tavrik/play", "i", 3));
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone)) << "at full volume";
  EXPECT_EQ(AwaitPlaying(), 3);

  // A click changes what plays too, and the deck hears of it.
  StopSound();
  EXPECT_EQ(AwaitPlaying(), 0);

  // A sound that ends by itself is told as well.
  Send(Message("/tavrik/play", "i", 4));
  EXPECT_EQ(AwaitPlaying(), 4);
  EXPECT_EQ(AwaitPlaying(5s), 0) << "the one-second sound ended";
}

TEST_F(OscTest, MalformedPacketsChangeNothingAndAreCounted) {
  Assign(1, "tone.wav", 22, 10);
  StartBoard();
  const Bytes good = Message("/tavrik/play", "i", 1);
  Bytes truncated = good;
  truncated.resize(good.size() - 2);
  Bytes badTag = good;
  badTag[std::string_view("/tavrik/play").size() + 4] = 'x';  // ",i" becomes ",x": no such type
  Bytes noTags(good.begin(), good.begin() + 16);              // the address alone
  const struct {
    const char* name;
    Bytes packet;
  } cases[] = {
      {"truncated", truncated},
      {"unknown type tag", badTag},
      {"address without its type tags", noTags},
      {"no address", Raw("tavrik/play\0\0\0\0,i\0\0\0\0\0\1")},
      {"empty", {}},
      {"a bundle", Raw(std::string("#bundle\0\0\0\0\0\0\0\0\1", 16))},
      {"huge", Bytes(60000, 'A')},
      {"wrong type", Message("/tavrik/play", "f", 1.5)},
      {"out of range", Message("/tavrik/play", "i", 61)},
      {"unknown address", Message("/tavrik/erase", "i", 1)},
      {"stop with an argument", Message("/tavrik/stop", "i", 1)},
  };
  MarkAudio();
  for (const auto& c : cases) {
    Send(c.packet);
  }
  EXPECT_TRUE(FallsSilent(1s, 500ms)) << "nothing played";
  EXPECT_FALSE(AwaitPlaying(500ms)) << "no answer to a dropped packet";
  EXPECT_TRUE(WaitFor([&] { return DroppedInLog() == static_cast<long>(std::size(cases)); }, 5s))
      << "dropped in the log: " << DroppedInLog() << "\n"
      << BoardLog();

  // The listener is still there for a good one.
  MarkAudio();
  Send(good);
  EXPECT_TRUE(AwaitSound());
  EXPECT_EQ(AwaitPlaying(), 1);
}

TEST_F(OscTest, AFloodLeavesTheBoardAnsweringAClick) {
  const auto tone = Assign(5, "tone.wav", 24, 10);
  StartBoard();
  // 100,000 packets as fast as the socket takes them, to the board's
  // loopback port only: well-formed messages the board must decode and
  // refuse (a slot out of range, an unknown address) and garbage.
  const Bytes packets[] = {Message("/tavrik/play", "i", 61), Message("/tavrik/nothing", "i", 3),
                           Raw("garbage!")};
  for (int i = 0; i < 100000; ++i) {
    Send(packets[i % 3]);
  }
  // A click is heard within a second of audio after the flood.
  MarkAudio();
  Click(SlotButtonName(5));
  EXPECT_TRUE(Plays(AudioSinceMark(1000), tone));
  EXPECT_TRUE(WaitFor([&] { return DroppedInLog() > 0; }, 5s)) << BoardLog();
  StopSound();
}

// Off on a fresh board; switched on and off in 输出设置 as a host does: the
// port typed beside "OSC控制", the box checked, stored, and heard at once.
TEST_F(OscTest, TheOutputWindowSwitchesItOnAndOff) {
  WriteSetting(m_run.File("data/配置.ini"), "设置", "OSC端口", "");
  const auto tone = Assign(2, "tone.wav", 25, 10);
  StartBoard();
  MarkAudio();
  Send(Message("/tavrik/play", "i", 2));
  EXPECT_FALSE(AwaitPlaying(500ms)) << "no listener while off";
  EXPECT_TRUE(FallsSilent(1s, 300ms));

  const unsigned long window = OpenVoiceOutput();
  ASSERT_NE(window, 0u) << "no window 输出设置";
  ClickIn(window, voice_output::kOscPortField);
  Shell("xdotool type " + std::to_string(m_port));
  ClickIn(window, voice_output::kOscBox);
  ASSERT_TRUE(WaitFor([this] { return ReadNumberSetting(m_run.path(), Setting::OscPort) == m_port; }, 5s))
      << "the port is not stored";

  MarkAudio();
  Send(Message("/tavrik/play", "i", 2));
  ASSERT_TRUE(AwaitSound());
  EXPECT_TRUE(Plays(AudioSinceMark(1500), tone));
  EXPECT_EQ(AwaitPlaying(), 2);
  StopSound();
  EXPECT_EQ(AwaitPlaying(), 0);

  ClickIn(window, voice_output::kOscBox);
  ASSERT_TRUE(WaitFor([this] { return ReadNumberSetting(m_run.path(), Setting::OscPort) == 0; }, 5s));
  MarkAudio();
  Send(Message("/tavrik/play", "i", 2));
  EXPECT_FALSE(AwaitPlaying(500ms)) << "no listener once off";
  EXPECT_TRUE(FallsSilent(1s, 300ms));
}

}  // namespace
}  // namespace tavrik::e2e
