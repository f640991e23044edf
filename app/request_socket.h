#pragma once

// The board's local request socket: one line in, one reply out, then the
// board closes the connection. It lies in the folder of the single-instance
// lock, of this user's alone, and the board answers only processes of the
// same user. The back-end is the platform's (app/platform/linux/: a Unix
// domain socket; app/platform/windows/: a named pipe of this user's, its
// path a pipe name); nothing here needs Qt, so the command line stays fast.
#include <chrono>
#include <string>
#include <string_view>

namespace tavrik {

// Where the board named `ownName` listens; empty when this user has no
// private runtime folder.
std::string RequestSocketPath(std::string_view ownName);

// Listens at `path`, replacing what a killed board left there (the caller
// holds the single-instance lock); -1 when it cannot. Only the owner may
// connect. The listener and its connections are served on one thread that
// outlives them: on Windows the system cancels a thread's pipe operations
// when it ends.
int ListenForRequests(const std::string& path);

// A waiting connection, made non-blocking; -1 when none waits. A connection
// of another user is closed unanswered (and also gives -1).
int AcceptRequestClient(int listener);

// True when the process at the other end of `connection` runs as this user.
bool PeerIsThisUser(int connection);

enum class RequestRead {
  Waiting,  // more may come
  Line,     // `buffer` holds a line's end, or more than a request may hold
  Closed,   // the client went away, or the connection failed
};

// Appends what has arrived on `connection` to `buffer`, without waiting.
RequestRead ReadRequest(int connection, std::string& buffer);

// Sends `reply` as far as the socket takes it without waiting, and closes.
void AnswerRequest(int connection, std::string_view reply);

void CloseRequestHandle(int handle);

#ifdef _WIN32
// A pipe has no descriptor to watch: the event that is set when the
// listener has a client for AcceptRequestClient, or a connection has data
// for ReadRequest. It stays the handle's until the handle is closed.
void* RequestEvent(int handle);
#endif

struct BoardCall {
  enum class State { Answered, NoBoard, Failed } state = State::Failed;
  std::string text;  // the reply, or why the call failed
};

// Sends `line` to the board listening at `path` and waits up to `timeout`
// for its whole reply.
BoardCall CallBoard(const std::string& path, std::string_view line, std::chrono::milliseconds timeout);

}  // namespace tavrik
