// The OSC listener on a real loopback socket, with no board: a burst of
// datagrams is read a bounded number at a time, so each turn of the event
// loop returns to clicks and paints with the rest left in the socket, and
// every datagram the socket held is carried in the later turns.
#include "app/osc_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdlib>

// The listener logs under the board's category, which the board itself defines.
namespace tavrik {
Q_LOGGING_CATEGORY(lcUi, "tavrik.ui", QtWarningMsg)
}  // namespace tavrik

namespace tavrik {
namespace {

// The most datagrams the listener reads in one turn of the event loop.
constexpr int kBound = 64;

class OscListenerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(m_sender, 0);
    // A port the kernel picks, then freed for the listener to take.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(probe);
    m_port = ntohs(address.sin_port);
    OscHooks hooks{[this](const BoardRequest& request) { m_carried.push_back(request); }, [] { return 0; }};
    m_listener = StartOscListener("127.0.0.1", m_port, std::move(hooks));
    ASSERT_NE(m_listener, nullptr);
  }

  void TearDown() override {
    m_listener.reset();
    if (m_sender >= 0) {
      close(m_sender);
    }
  }

  // "/tavrik/play i slot" to the listener; loopback delivers it into the
  // listener's socket before sendto returns.
  void SendPlay(int slot) {
    lo_message message = lo_message_new();
    lo_message_add_int32(message, slot);
    std::size_t size = 0;
    void* data = lo_message_serialise(message, "/tavrik/play", nullptr, &size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(m_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(m_sender, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(size));
    std::free(data);
    lo_message_free(message);
  }

  // One turn of the event loop: one wait for the sockets, each ready
  // notifier served once.
  static void OneTurn() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

  int m_sender = -1;
  int m_port = 0;
  std::unique_ptr<QObject> m_listener;
  std::vector<BoardRequest> m_carried;
};

TEST_F(OscListenerTest, ABurstIsReadABoundedNumberATurnAndAllOfItInTheEnd) {
  // Fewer than a socket's default buffer holds of these small datagrams, and
  // several turns' worth.
  constexpr int kBurst = 200;
  for (int i = 0; i < kBurst; ++i) {
    SendPlay(i % 60 + 1);
  }
  OneTurn();
  EXPECT_GT(m_carried.size(), 0U);
  EXPECT_LE(m_carried.size(), static_cast<std::size_t>(kBound)) << "one turn read past its bound";
  for (int turn = 0; turn < 50 && m_carried.size() < static_cast<std::size_t>(kBurst); ++turn) {
    const std::size_t before = m_carried.size();
    OneTurn();
    EXPECT_LE(m_carried.size() - before, static_cast<std::size_t>(kBound));
  }
  ASSERT_EQ(m_carried.size(), static_cast<std::size_t>(kBurst)) << "datagrams were lost or left unread";
  for (int i = 0; i < kBurst; ++i) {
    EXPECT_EQ(m_carried[static_cast<std::size_t>(i)].kind, RequestKind::PlaySlot);
    EXPECT_EQ(m_carried[static_cast<std::size_t>(i)].number, i % 60 + 1) << "out of order at " << i;
  }
}

TEST_F(OscListenerTest, ADatagramAloneIsCarriedInTheTurnItArrives) {
  SendPlay(7);
  OneTurn();
  ASSERT_EQ(m_carried.size(), 1U);
  EXPECT_EQ(m_carried[0].number, 7);
}

}  // namespace
}  // namespace tavrik

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
