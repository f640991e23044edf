// The request socket on Linux: a Unix domain stream socket in the board's
// runtime folder (mode 0700), the peer's user checked with SO_PEERCRED.
#include "app/request_socket.h"

#include "app/platform/linux/runtime_folder.h"
#include "control/board_request.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrik {

namespace {

constexpr std::string_view kSocketSuffix = ".socket";
constexpr int kBacklog = 16;
constexpr std::size_t kReadChunk = 512;
constexpr std::size_t kMaximumReply = 64 * 1024;
// What the board reads away of a line it has cut, so that its reply arrives.
constexpr std::size_t kMaximumUnreadLine = 64 * 1024;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string Reason(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

std::string RequestSocketPath(std::string_view ownName) {
  const std::string folder = BoardRuntimeFolder();
  if (folder.empty() || ownName.empty()) {
    return {};
  }
  return folder + "/" + std::string(ownName) + std::string(kSocketSuffix);
}

int ListenForRequests(const std::string& path) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return -1;
  }
  // Only a socket may be replaced: never a file someone put there.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
    ::unlink(path.c_str());
  }
  // The socket file keeps the owner's rights alone. The folder keeps
  // everyone else out already, before this narrows the file (the umask is
  // the process's, so it is left alone).
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PeerIsThisUser(int connection) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         size == sizeof(credentials) && credentials.uid == ::geteuid();
}

int AcceptRequestClient(int listener) {
  while (true) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) {
      return -1;
    }
    if (PeerIsThisUser(connection)) {
      return connection;
    }
    ::close(connection);  // another user's: not answered, and the next one is looked at
  }
}

RequestRead ReadRequest(int connection, std::string& buffer) {
  char chunk[kReadChunk];
  while (true) {
    const ssize_t got = ::recv(connection, chunk, sizeof(chunk), 0);
    if (got > 0) {
      buffer.append(chunk, static_cast<std::size_t>(got));
      if (buffer.find('\n') != std::string::npos || buffer.size() > kMaximumRequestLine) {
        return RequestRead::Line;
      }
      continue;
    }
    if (got == 0) {
      // A client that wrote its line without an end and shut its side.
      return buffer.empty() ? RequestRead::Closed : RequestRead::Line;
    }
    if (errno == EINTR) {
      continue;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? RequestRead::Waiting : RequestRead::Closed;
  }
}

void AnswerRequest(int connection, std::string_view reply) {
  while (!reply.empty()) {
    const ssize_t sent = ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      break;  // a client that reads nothing gets what fitted
    }
    reply.remove_prefix(static_cast<std::size_t>(sent));
  }
  // A socket closed with unread data resets the connection, and the client
  // loses the reply it has not read yet: the rest of a line that was cut
  // for its length is read away first, as far as it has arrived.
  ::shutdown(connection, SHUT_WR);
  char rest[kReadChunk];
  for (std::size_t drained = 0; drained < kMaximumUnreadLine;) {
    const ssize_t got = ::recv(connection, rest, sizeof(rest), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    drained += static_cast<std::size_t>(got);
  }
  ::close(connection);
}

void CloseRequestHandle(int handle) {
  if (handle >= 0) {
    ::close(handle);
  }
}

BoardCall CallBoard(const std::string& path, std::string_view line, std::chrono::milliseconds timeout) {
  sockaddr_un address{};
  if (path.empty()) {
    return {BoardCall::State::NoBoard, "no runtime folder of this user's"};
  }
  if (!FillAddress(path, address)) {
    return {BoardCall::State::Failed, "the socket's path is too long: " + path};
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return {BoardCall::State::Failed, Reason("socket", errno)};
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    const int error = errno;
    ::close(fd);
    const bool nobody = error == ENOENT || error == ECONNREFUSED;
    return {nobody ? BoardCall::State::NoBoard : BoardCall::State::Failed, Reason("connect", error)};
  }
  // The folder is this user's alone; a socket that answers for another user
  // is nobody's to trust.
  if (!PeerIsThisUser(fd)) {
    ::close(fd);
    return {BoardCall::State::Failed, "the board's socket belongs to another user"};
  }
  std::string request(line);
  request += '\n';
  std::string_view rest = request;
  while (!rest.empty()) {
    const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      const int error = errno;
      ::close(fd);
      return {BoardCall::State::Failed, Reason("send", error)};
    }
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[kReadChunk];
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&wait, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      ::close(fd);
      return {BoardCall::State::Failed, "the board did not answer"};
    }
    const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return {BoardCall::State::Failed, Reason("receive", error)};
    }
    if (got == 0) {
      break;
    }
    reply.append(chunk, static_cast<std::size_t>(got));
    if (reply.size() > kMaximumReply) {
      ::close(fd);
      return {BoardCall::State::Failed, "the board's answer is too long"};
    }
  }
  ::close(fd);
  return {BoardCall::State::Answered, std::move(reply)};
}

}  // namespace tavrik
