// The board's wake-up for requests on this platform's back-end: a request
// sent by the command line wakes the event loop for the client and for its
// line, is answered, and nothing wakes it once it is served.
#include "app/request_notifier.h"
#include "app/request_socket.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tavrik {
namespace {

using namespace std::chrono_literals;

TEST(RequestNotifierTest, ARequestWakesTheLoopAndAnIdleBoardSleeps) {
#ifndef _WIN32
  const std::string runtime = test::MakeTempFolder("runtime");
  ::chmod(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
#endif
  int argc = 1;
  char name[] = "request_notifier_test";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);

  const std::string path =
      RequestSocketPath("Tavrik-notifier-test-" + std::to_string(std::random_device()()));
  const int listener = ListenForRequests(path);
  ASSERT_GE(listener, 0);
  QObject board;
  int listenerWakes = 0;
  int connectionWakes = 0;
  std::string line;
  bool answered = false;
  auto* waiting = new RequestNotifier(listener, &board);
  waiting->WhenReady([&] {
    ++listenerWakes;
    const int connection = AcceptRequestClient(listener);
    if (connection < 0) {
      return;
    }
    auto* reading = new RequestNotifier(connection, &board);
    reading->WhenReady([&, reading, connection] {
      ++connectionWakes;
      if (answered) {
        return;
      }
      const RequestRead read = ReadRequest(connection, line);
      if (read == RequestRead::Waiting) {
        return;
      }
      reading->setEnabled(false);
      AnswerRequest(connection, "ok\n");
      answered = true;
      reading->deleteLater();
    });
  });

  BoardCall call;
  std::thread client([&] {
    call = CallBoard(path, "play 3", 5s);
    QMetaObject::invokeMethod(
        &application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  QTimer::singleShot(10000, &application, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  client.join();
  EXPECT_EQ(call.state, BoardCall::State::Answered) << call.text;
  EXPECT_EQ(call.text, "ok\n");
  EXPECT_EQ(line, "play 3\n");
  EXPECT_GE(listenerWakes, 1);
  EXPECT_GE(connectionWakes, 1);

  // Served, the board is not woken again and again while nobody calls.
  const int before = listenerWakes;
  QTimer::singleShot(300, &application, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  EXPECT_LE(listenerWakes - before, 1) << "a listener that is ready for nobody";
  CloseRequestHandle(listener);
}

}  // namespace
}  // namespace tavrik
