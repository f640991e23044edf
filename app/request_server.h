#pragma once

// The board's side of its request socket (app/request_socket.h), on the
// interface thread: a QSocketNotifier on the listening socket and one on each
// connection, nothing that blocks. Each connection brings one line, read into
// a BoardRequest, carried, answered, and closed; a client that connects and
// says nothing is dropped after a while.
#include "control/board_request.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace tavrik {

// Carries one request on the interface thread and says how it went.
using RequestCarrier = std::function<RequestReply(const BoardRequest&)>;

// Listens at `path` (RequestSocketPath) until the returned object goes;
// nothing when it cannot listen.
std::unique_ptr<QObject> ServeRequests(const std::string& path, RequestCarrier carry);

}  // namespace tavrik
