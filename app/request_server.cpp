#include "app/request_server.h"

#include "app/request_notifier.h"
#include "app/request_socket.h"

#include <QTimer>
#include <utility>

namespace tavrik {

namespace {

// A client that connects and says nothing is dropped after this long.
constexpr int kRequestTimeoutMs = 5000;

class RequestServer : public QObject {
public:
  RequestServer(int listener, RequestCarrier carry) : m_listener(listener), m_carry(std::move(carry)) {
    m_notifier = new RequestNotifier(m_listener, this);
    m_notifier->WhenReady([this] { AcceptAll(); });
  }

  ~RequestServer() override {
    delete m_notifier;  // before its socket closes
    CloseRequestHandle(m_listener);
  }

  RequestServer(const RequestServer&) = delete;
  RequestServer& operator=(const RequestServer&) = delete;

private:
  void AcceptAll() {
    for (int connection = AcceptRequestClient(m_listener); connection >= 0;
         connection = AcceptRequestClient(m_listener)) {
      Read(connection);
    }
  }

  void Read(int connection) {
    // One connection, one line: read as it arrives, answered once whole.
    struct Pending {
      int connection;
      std::string line;
    };
    auto pending = std::make_shared<Pending>(Pending{connection, {}});
    auto* notifier = new RequestNotifier(connection, this);
    const auto finish = [notifier, pending](const std::string* reply) {
      if (pending->connection < 0) {
        return;
      }
      notifier->setEnabled(false);
      if (reply != nullptr) {
        AnswerRequest(pending->connection, *reply);
      } else {
        CloseRequestHandle(pending->connection);
      }
      pending->connection = -1;
      notifier->deleteLater();
    };
    const auto readable = [this, pending, finish] {
      if (pending->connection < 0) {
        return;
      }
      switch (ReadRequest(pending->connection, pending->line)) {
        case RequestRead::Waiting:
          return;
        case RequestRead::Closed:
          finish(nullptr);
          return;
        case RequestRead::Line:
          break;
      }
      const std::size_t end = pending->line.find('\n');
      const ParsedRequest parsed =
          ParseRequestLine(end == std::string::npos ? std::string_view(pending->line)
                                                    : std::string_view(pending->line).substr(0, end));
      const std::string reply = FormatReply(
          parsed.request ? m_carry(*parsed.request) : RequestReply::Fail(parsed.outcome, parsed.error));
      finish(&reply);
    };
    notifier->WhenReady(readable);
    QTimer::singleShot(kRequestTimeoutMs, notifier, [finish] { finish(nullptr); });
    readable();  // what came with the connection
  }

  int m_listener;
  RequestCarrier m_carry;
  RequestNotifier* m_notifier = nullptr;
};

}  // namespace

std::unique_ptr<QObject> ServeRequests(const std::string& path, RequestCarrier carry) {
  const int listener = ListenForRequests(path);
  if (listener < 0) {
    return nullptr;
  }
  return std::make_unique<RequestServer>(listener, std::move(carry));
}

}  // namespace tavrik
