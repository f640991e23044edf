// The request socket on Windows: a named pipe of this user's, named after the
// user's SID, the logon session and the executable, that only this user may open and no other
// machine may reach. Every instance is overlapped: the board never waits on
// it, and each handle's event is set when it has something to take. The
// interface's int handles index a table of the pipe instances.
#include "app/request_socket.h"

#include "control/board_request.h"
#include "settings/platform/windows/wide_text.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrik {

namespace {

constexpr std::wstring_view kPipePrefix = L"\\\\.\\pipe\\Tavrik.requests.";
constexpr DWORD kPipeBuffer = 64 * 1024;
constexpr std::size_t kReadChunk = 512;
constexpr std::size_t kMaximumReply = 64 * 1024;
// How long an answer may take to go out: the pipe's buffer holds any reply
// at once, so this is only met by a broken pipe.
constexpr DWORD kWriteWaitMs = 1000;

struct Owned {
  HANDLE handle = nullptr;
  explicit Owned(HANDLE h) : handle(h) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
};

// The SID of the user this process runs as, or empty.
std::vector<unsigned char> UserSidOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
    return {};
  }
  const Owned heldToken(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) {
    return {};
  }
  std::vector<unsigned char> user(size);
  if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) {
    return {};
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  if (!IsValidSid(sid)) {
    return {};
  }
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

const std::vector<unsigned char>& OwnSid() {
  static const std::vector<unsigned char> sid = UserSidOf(GetCurrentProcess());
  return sid;
}

std::wstring OwnSidText() {
  const std::vector<unsigned char>& sid = OwnSid();
  if (sid.empty()) {
    return {};
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(const_cast<unsigned char*>(sid.data()), &text)) {
    return {};
  }
  std::wstring result(text);
  LocalFree(text);
  return result;
}

bool ProcessIsThisUser(ULONG processId) {
  if (processId == 0) {
    return false;
  }
  const Owned process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (process.handle == nullptr) {
    return false;  // another user's process is not ours to open
  }
  const std::vector<unsigned char> sid = UserSidOf(process.handle);
  const std::vector<unsigned char>& own = OwnSid();
  return !sid.empty() && !own.empty() &&
         EqualSid(const_cast<unsigned char*>(sid.data()), const_cast<unsigned char*>(own.data()));
}

std::string Reason(std::string_view what, DWORD error) {
  return std::string(what) + ": error " + std::to_string(error);
}

// One end of the board's pipe: the instance the listener waits on, or a
// connection. `pending` says whether `overlapped` carries an operation that
// has not been taken yet; its event is set when that operation ends.
struct PipeEnd {
  std::wstring name;  // the listener's, for its next instance
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  bool pending = false;
  bool failed = false;  // the listener's instance can take no client: a new one is due
  char chunk[kReadChunk];

  PipeEnd() = default;
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd() {
    if (pipe != INVALID_HANDLE_VALUE) {
      if (pending) {
        // The system writes into `overlapped` and `chunk` until the
        // operation ends: it ends here, before they go.
        CancelIoEx(pipe, &overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
      }
      CloseHandle(pipe);
    }
    if (event != nullptr) {
      CloseHandle(event);
    }
  }

  void Restart() {
    ResetEvent(event);
    overlapped = {};
    overlapped.hEvent = event;
  }
};

class HandleTable {
public:
  int Add(std::unique_ptr<PipeEnd> end) {
    const std::lock_guard lock(m_mutex);
    const int handle = m_next++;
    m_ends.emplace(handle, std::move(end));
    return handle;
  }
  // The end stays where it is until Take: one thread serves a handle.
  PipeEnd* Find(int handle) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_ends.find(handle);
    return found == m_ends.end() ? nullptr : found->second.get();
  }
  std::unique_ptr<PipeEnd> Take(int handle) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_ends.find(handle);
    if (found == m_ends.end()) {
      return nullptr;
    }
    std::unique_ptr<PipeEnd> end = std::move(found->second);
    m_ends.erase(found);
    return end;
  }

private:
  std::mutex m_mutex;
  std::map<int, std::unique_ptr<PipeEnd>> m_ends;
  int m_next = 1;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

// A new instance of the pipe `name`, its DACL this user's alone (the
// default one would let Everyone read). The first refuses a name that any
// process holds already.
HANDLE MakeInstance(const std::wstring& name, bool first) {
  const std::wstring sid = OwnSidText();
  if (sid.empty()) {
    return INVALID_HANDLE_VALUE;
  }
  // Protected, one entry: the user, all file rights. No one else, and
  // nothing inherited.
  const std::wstring descriptorText = L"D:P(A;;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  const DWORD openMode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  const DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  const HANDLE pipe = CreateNamedPipeW(name.c_str(), openMode, pipeMode, PIPE_UNLIMITED_INSTANCES,
                                       kPipeBuffer, kPipeBuffer, 0, &attributes);
  LocalFree(descriptor);
  return pipe;
}

// Starts waiting for a client on `end`'s instance; false when the instance
// has failed.
bool StartConnect(PipeEnd& end) {
  end.Restart();
  end.pending = false;
  end.failed = false;
  if (ConnectNamedPipe(end.pipe, &end.overlapped)) {
    SetEvent(end.event);
    return true;
  }
  switch (GetLastError()) {
    case ERROR_IO_PENDING:
      end.pending = true;
      return true;
    case ERROR_PIPE_CONNECTED:  // a client came between making and waiting
      SetEvent(end.event);
      return true;
    default:
      end.failed = true;
      return false;
  }
}

// Starts the next read on a connection; false when the pipe has failed.
// Data that is there at once is left for TakeRead to collect.
bool StartRead(PipeEnd& end) {
  end.Restart();
  if (ReadFile(end.pipe, end.chunk, sizeof(end.chunk), nullptr, &end.overlapped)) {
    end.pending = true;  // done already; its event is set
    return true;
  }
  if (GetLastError() == ERROR_IO_PENDING) {
    end.pending = true;
    return true;
  }
  end.pending = false;
  return false;
}

enum class Taken { Waiting, Data, Ended };

// Collects the read in flight without waiting.
Taken TakeRead(PipeEnd& end, std::string& buffer) {
  if (!end.pending) {
    return Taken::Ended;
  }
  DWORD got = 0;
  if (!GetOverlappedResult(end.pipe, &end.overlapped, &got, FALSE)) {
    if (GetLastError() == ERROR_IO_INCOMPLETE) {
      return Taken::Waiting;
    }
    end.pending = false;
    return Taken::Ended;  // ERROR_BROKEN_PIPE: the client went away
  }
  end.pending = false;
  buffer.append(end.chunk, got);
  return Taken::Data;
}

}  // namespace

std::string RequestSocketPath(std::string_view ownName) {
  const std::wstring sid = OwnSidText();
  DWORD session = 0;
  if (sid.empty() || ownName.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    return {};
  }
  // Pipes are the machine's: the user's SID keeps other users apart, and
  // the logon session keeps apart the boards of one user logged on twice,
  // as the single-instance lock does.
  return Utf8FromWide(std::wstring(kPipePrefix) + sid + L"." + std::to_wstring(session) + L"." +
                      WideFromUtf8(ownName));
}

int ListenForRequests(const std::string& path) {
  if (path.empty()) {
    return -1;
  }
  auto end = std::make_unique<PipeEnd>();
  end->name = WideFromUtf8(path);
  end->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (end->event == nullptr) {
    return -1;
  }
  // A pipe goes with the last process holding it: nothing is left behind to
  // replace, and a name that is held is another board's.
  end->pipe = MakeInstance(end->name, true);
  if (end->pipe == INVALID_HANDLE_VALUE) {
    return -1;
  }
  // Wine makes the instance anyway: counted, the instances tell whether
  // it is the only one.
  DWORD instances = 0;
  if (!GetNamedPipeHandleStateW(end->pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) ||
      instances != 1 || !StartConnect(*end)) {
    return -1;
  }
  return Table().Add(std::move(end));
}

bool PeerIsThisUser(int connection) {
  PipeEnd* end = Table().Find(connection);
  ULONG client = 0;
  return end != nullptr && GetNamedPipeClientProcessId(end->pipe, &client) && ProcessIsThisUser(client);
}

int AcceptRequestClient(int listener) {
  while (true) {
    PipeEnd* waiting = Table().Find(listener);
    if (waiting == nullptr) {
      return -1;
    }
    if (waiting->failed) {
      // A fresh instance takes the place of one that failed (a client that
      // came and went at once); when none can be made, the next call tries
      // again.
      const HANDLE fresh = MakeInstance(waiting->name, false);
      if (fresh == INVALID_HANDLE_VALUE) {
        return -1;
      }
      CloseHandle(waiting->pipe);
      waiting->pipe = fresh;
      if (!StartConnect(*waiting)) {
        return -1;
      }
    }
    if (waiting->pending) {
      DWORD ignored = 0;
      if (!GetOverlappedResult(waiting->pipe, &waiting->overlapped, &ignored, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) {
          return -1;  // nobody yet
        }
        waiting->pending = false;
        waiting->failed = true;
        continue;
      }
      waiting->pending = false;
    }
    // The connected instance becomes the connection; the listener waits on
    // a new one. When none can be made, the listener keeps this one and the
    // client gets no answer: the board cannot take another.
    const HANDLE next = MakeInstance(waiting->name, false);
    if (next == INVALID_HANDLE_VALUE) {
      DisconnectNamedPipe(waiting->pipe);
      StartConnect(*waiting);
      return -1;
    }
    auto connection = std::make_unique<PipeEnd>();
    connection->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    connection->pipe = waiting->pipe;
    waiting->pipe = next;
    StartConnect(*waiting);
    if (connection->event == nullptr) {
      continue;  // the connection closes unanswered with `connection`
    }
    ULONG client = 0;
    if (!GetNamedPipeClientProcessId(connection->pipe, &client) || !ProcessIsThisUser(client)) {
      continue;  // another user's: not answered, and the next one is looked at
    }
    // The first read is under way before the caller waits on the event.
    StartRead(*connection);
    return Table().Add(std::move(connection));
  }
}

RequestRead ReadRequest(int connection, std::string& buffer) {
  PipeEnd* end = Table().Find(connection);
  if (end == nullptr) {
    return RequestRead::Closed;
  }
  while (true) {
    switch (TakeRead(*end, buffer)) {
      case Taken::Waiting:
        return RequestRead::Waiting;
      case Taken::Ended:
        // A client that wrote its line without an end and closed its side.
        return buffer.empty() ? RequestRead::Closed : RequestRead::Line;
      case Taken::Data:
        break;
    }
    if (buffer.find('\n') != std::string::npos || buffer.size() > kMaximumRequestLine) {
      return RequestRead::Line;
    }
    if (!StartRead(*end)) {
      return buffer.empty() ? RequestRead::Closed : RequestRead::Line;
    }
  }
}

void AnswerRequest(int connection, std::string_view reply) {
  std::unique_ptr<PipeEnd> end = Table().Take(connection);
  if (end == nullptr) {
    return;
  }
  if (end->pending) {
    CancelIoEx(end->pipe, &end->overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(end->pipe, &end->overlapped, &ignored, TRUE);
    end->pending = false;
  }
  while (!reply.empty()) {
    end->Restart();
    DWORD sent = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(reply.size(), kPipeBuffer));
    if (!WriteFile(end->pipe, reply.data(), size, nullptr, &end->overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
      break;
    }
    if (WaitForSingleObject(end->event, kWriteWaitMs) != WAIT_OBJECT_0) {
      CancelIoEx(end->pipe, &end->overlapped);  // a client that reads nothing gets what fitted
    }
    if (!GetOverlappedResult(end->pipe, &end->overlapped, &sent, TRUE) || sent == 0) {
      break;
    }
    reply.remove_prefix(sent);
  }
  // Closed, not disconnected: what was written stays for the client to read.
}

void CloseRequestHandle(int handle) {
  Table().Take(handle);
}

void* RequestEvent(int handle) {
  PipeEnd* end = Table().Find(handle);
  return end == nullptr ? nullptr : end->event;
}

BoardCall CallBoard(const std::string& path, std::string_view line, std::chrono::milliseconds timeout) {
  if (path.empty()) {
    return {BoardCall::State::NoBoard, "no user of this process"};
  }
  const std::wstring name = WideFromUtf8(path);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&deadline] {
    const auto rest =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
  };
  HANDLE opened = INVALID_HANDLE_VALUE;
  while (true) {
    opened = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (opened != INVALID_HANDLE_VALUE) {
      break;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      return {BoardCall::State::NoBoard, "no pipe " + path};
    }
    if (error != ERROR_PIPE_BUSY) {
      return {BoardCall::State::Failed, Reason("open " + path, error)};
    }
    // Every instance is taken: the board makes the next as it accepts.
    if (left() == 0 || !WaitNamedPipeW(name.c_str(), std::max<DWORD>(left(), 1))) {
      return {BoardCall::State::Failed, "the board did not answer"};
    }
  }
  const Owned pipe(opened);
  // Anyone may make a pipe of this name before the board does; one that
  // another user serves is nobody's to trust.
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe.handle, &server) || !ProcessIsThisUser(server)) {
    return {BoardCall::State::Failed, "the board's pipe belongs to another user"};
  }
  const Owned event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (event.handle == nullptr) {
    return {BoardCall::State::Failed, Reason("event", GetLastError())};
  }
  // One overlapped operation at a time, waited for until the deadline;
  // false when it did not end in time (then it is cancelled).
  const auto finish = [&](OVERLAPPED& overlapped, BOOL started, DWORD& done) -> std::optional<DWORD> {
    if (!started && GetLastError() != ERROR_IO_PENDING) {
      return GetLastError();
    }
    if (WaitForSingleObject(event.handle, left()) != WAIT_OBJECT_0) {
      CancelIoEx(pipe.handle, &overlapped);
      GetOverlappedResult(pipe.handle, &overlapped, &done, TRUE);
      return std::nullopt;
    }
    if (!GetOverlappedResult(pipe.handle, &overlapped, &done, TRUE)) {
      return GetLastError();
    }
    return DWORD{ERROR_SUCCESS};
  };
  std::string request(line);
  request += '\n';
  std::string_view rest = request;
  while (!rest.empty()) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.handle;
    DWORD sent = 0;
    const BOOL started =
        WriteFile(pipe.handle, rest.data(), static_cast<DWORD>(rest.size()), nullptr, &overlapped);
    const std::optional<DWORD> result = finish(overlapped, started, sent);
    if (!result) {
      return {BoardCall::State::Failed, "the board did not answer"};
    }
    if (*result != ERROR_SUCCESS) {
      return {BoardCall::State::Failed, Reason("send", *result)};
    }
    rest.remove_prefix(sent);
  }
  std::string reply;
  char chunk[kReadChunk];
  while (true) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.handle;
    DWORD got = 0;
    const BOOL started = ReadFile(pipe.handle, chunk, sizeof(chunk), nullptr, &overlapped);
    const std::optional<DWORD> result = finish(overlapped, started, got);
    if (!result) {
      return {BoardCall::State::Failed, "the board did not answer"};
    }
    if (*result == ERROR_BROKEN_PIPE) {
      break;  // the board closed its end: the reply is whole
    }
    if (*result != ERROR_SUCCESS) {
      return {BoardCall::State::Failed, Reason("receive", *result)};
    }
    reply.append(chunk, got);
    if (reply.size() > kMaximumReply) {
      return {BoardCall::State::Failed, "the board's answer is too long"};
    }
  }
  return {BoardCall::State::Answered, std::move(reply)};
}

}  // namespace tavrik
