#include "app/command_line.h"

#include "app/request_socket.h"
#include "control/board_request.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include "settings/platform/windows/wide_text.h"

#include <windows.h>
#endif

namespace tavrik {

namespace {

// Long enough for a board busy loading a file; a board that is stuck is
// reported rather than waited for.
constexpr std::chrono::milliseconds kAnswerTimeout{5000};

#ifdef _WIN32
bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The board is a window program: started from a console, it has no output
// of its own. What it says goes where the program that started it said
// (a redirection, a pipe), or else to that program's console.
HANDLE CallersOutput(DWORD which) {
  const HANDLE given = GetStdHandle(which);
  if (Usable(given)) {
    return given;
  }
  // Attached already (Wine attaches a window program that a console
  // program starts), or attached now.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
    return nullptr;
  }
  static const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  return console == INVALID_HANDLE_VALUE ? nullptr : console;
}

// A console is written in UTF-16, whatever its code page; anything else
// gets the UTF-8 bytes as on Linux.
void Say(DWORD which, const std::string& text) {
  const HANDLE output = CallersOutput(which);
  if (output == nullptr || text.empty()) {
    return;
  }
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(output, &mode)) {
    const std::wstring wide = WideFromUtf8(text);
    WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::string_view rest = text;
  while (!rest.empty() &&
         WriteFile(output, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) && written > 0) {
    rest.remove_prefix(written);
  }
}

void SayOutput(const std::string& text) {
  Say(STD_OUTPUT_HANDLE, text);
}

void SayError(const std::string& text) {
  Say(STD_ERROR_HANDLE, text);
}
#else
void SayOutput(const std::string& text) {
  std::fputs(text.c_str(), stdout);
}

void SayError(const std::string& text) {
  std::fputs(text.c_str(), stderr);
}
#endif

int Fail(RequestOutcome outcome, const std::string& message) {
  SayError("tavrik: " + message + "\n");
  return static_cast<int>(outcome);
}

}  // namespace

bool IsBoardCommand(int argc, char* argv[]) {
  return argc > 1 && argv[1][0] != '-' && argv[1][0] != '\0';
}

int RunBoardCommand(const std::vector<std::string_view>& arguments, std::string_view boardName) {
  const ParsedRequest parsed = ParseRequestArguments(arguments);
  if (!parsed.request) {
    return Fail(parsed.outcome, parsed.error);
  }
  const BoardCall call =
      CallBoard(RequestSocketPath(boardName), FormatRequestLine(*parsed.request), kAnswerTimeout);
  if (call.state == BoardCall::State::NoBoard) {
    return Fail(RequestOutcome::NoBoard, "no board is running (" + call.text + ")");
  }
  if (call.state == BoardCall::State::Failed) {
    return Fail(RequestOutcome::Failed, "cannot reach the board: " + call.text);
  }
  const RequestReply reply = ParseReply(call.text);
  if (reply.outcome != RequestOutcome::Done) {
    return Fail(reply.outcome, reply.message);
  }
  SayOutput(reply.body);
  return static_cast<int>(RequestOutcome::Done);
}

}  // namespace tavrik
