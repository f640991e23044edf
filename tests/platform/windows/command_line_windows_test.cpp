// The command line of the board on Windows, where the board is a window
// program: started from a terminal, its reply still reaches the terminal,
// and redirected, its output; either way it ends with the reply's status.
// The terminal is a pseudo console with the system's cmd.exe in it; the
// board is served here, over the real pipe.
#include "app/request_socket.h"
#include "control/board_request.h"
#include "settings/data_files.h"
#include "settings/platform/windows/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <thread>

namespace tavrik {
namespace {

std::wstring ProbePath() {
  return WideFromUtf8(RunDirectory()) + L"\\" + WideFromUtf8(TAVRIK_COMMAND_PROBE_NAME);
}

// Serves one request on `listener` the way the board does, waiting on the
// handles' events; the line that came.
std::string ServeOne(int listener, const RequestReply& reply) {
  if (WaitForSingleObject(RequestEvent(listener), 20000) != WAIT_OBJECT_0) {
    return "(no client)";
  }
  const int connection = AcceptRequestClient(listener);
  if (connection < 0) {
    return "(not accepted)";
  }
  std::string line;
  while (ReadRequest(connection, line) == RequestRead::Waiting) {
    if (WaitForSingleObject(RequestEvent(connection), 20000) != WAIT_OBJECT_0) {
      break;
    }
  }
  AnswerRequest(connection, FormatReply(reply));
  return line;
}

// Reads `pipe` to its end.
std::string ReadAll(HANDLE pipe) {
  std::string all;
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
    all.append(chunk, got);
  }
  return all;
}

// What a terminal shows, without its control sequences and without the
// spaces and line ends (the pseudo console draws a space as a cursor move).
std::string Shown(const std::string& terminal) {
  std::string text;
  for (std::size_t i = 0; i < terminal.size(); ++i) {
    if (terminal[i] == '\x1b' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
      i += 2;
      while (i < terminal.size() && !(terminal[i] >= '@' && terminal[i] <= '~')) {
        ++i;
      }
      continue;
    }
    if (terminal[i] == '\x1b' && i + 1 < terminal.size() && terminal[i + 1] == ']') {
      while (i < terminal.size() && terminal[i] != '\a') {  // a title
        ++i;
      }
      continue;
    }
    if (terminal[i] != ' ' && terminal[i] != '\r' && terminal[i] != '\n') {
      text += terminal[i];
    }
  }
  return text;
}

std::string WithoutSpaces(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
             text.end());
  return text;
}

struct ProbeRun {
  DWORD status = 0xffffffff;
  std::string output;  // standard output, or the terminal's whole text
  std::string errors;  // standard error when redirected
};

// The probe with its output and errors redirected into pipes.
ProbeRun Redirected(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  HANDLE errRead = nullptr;
  HANDLE errWrite = nullptr;
  EXPECT_TRUE(CreatePipe(&outRead, &outWrite, &inherited, 0));
  EXPECT_TRUE(CreatePipe(&errRead, &errWrite, &inherited, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring commandLine = L"\"" + ProbePath() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  ProbeRun run;
  const bool started = CreateProcessW(ProbePath().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  EXPECT_TRUE(started) << GetLastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    std::string errors;
    std::thread errorReader([&] { errors = ReadAll(errRead); });
    run.output = ReadAll(outRead);
    errorReader.join();
    run.errors = errors;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
  run.errors.erase(std::remove(run.errors.begin(), run.errors.end(), '\r'), run.errors.end());
  return run;
}

// The probe typed into cmd.exe in a terminal: no output of its own is
// handed to it. The status is cmd's, which ends with the probe's.
ProbeRun InATerminal(const std::wstring& arguments) {
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  EXPECT_TRUE(CreatePipe(&inRead, &inWrite, nullptr, 0));
  EXPECT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
  HPCON console = nullptr;
  ProbeRun run;
  const HRESULT made = CreatePseudoConsole(COORD{200, 40}, inRead, outWrite, 0, &console);
  EXPECT_EQ(made, S_OK);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributes(size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  EXPECT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
  EXPECT_TRUE(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                                        sizeof(console), nullptr, nullptr));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = list;
  // No handle of this test's own output is passed on: cmd.exe gets the
  // terminal's.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  std::wstring commandLine = L"cmd.exe /c \"\"" + ProbePath() + L"\" " + arguments + L"\"";
  PROCESS_INFORMATION process{};
  std::string shown;
  std::thread reader([&] { shown = ReadAll(outRead); });
  const bool started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                     nullptr, nullptr, &startup.StartupInfo, &process);
  EXPECT_TRUE(started) << GetLastError();
  if (started) {
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  // The terminal draws what it holds, then its end closes our pipe.
  Sleep(300);
  ClosePseudoConsole(console);
  CloseHandle(outWrite);
  reader.join();
  DeleteProcThreadAttributeList(list);
  CloseHandle(inRead);
  CloseHandle(inWrite);
  CloseHandle(outRead);
  run.output = Shown(shown);
  run.errors = shown;  // as drawn, for a failure's message
  return run;
}

TEST(CommandLineWindowsTest, TheReplyReachesATerminalOrARedirectionWithItsStatus) {
  struct Case {
    const char* what;
    std::wstring arguments;
    std::string line;  // what the board reads
    RequestReply reply;
    RequestOutcome status;
    std::string output;  // standard output
    std::string errors;  // one line on standard error
  };
  const Case cases[] = {
      {"a slot played", L"play 3", "play 3\n", {}, RequestOutcome::Done, "", ""},
      {"the status",
       L"status",
       "status\n",
       {RequestOutcome::Done, {}, "playing: no\nvolume: 80\n"},
       RequestOutcome::Done,
       "playing: no\nvolume: 80\n",
       ""},
      // Text beyond ASCII: on a console whatever its code page.
      {"a slot's name",
       L"status",
       "status\n",
       {RequestOutcome::Done, {}, "slot: \xe6\x8e\x8c\xe5\xa3\xb0\n"},
       RequestOutcome::Done,
       "slot: \xe6\x8e\x8c\xe5\xa3\xb0\n",
       ""},
      {"an empty slot", L"play 7", "play 7\n",
       RequestReply::Fail(RequestOutcome::SlotEmpty, "slot 7 is empty"), RequestOutcome::SlotEmpty, "",
       "tavrik: slot 7 is empty\n"},
  };
  const std::string path = RequestSocketPath(TAVRIK_COMMAND_PROBE_NAME);
  const int listener = ListenForRequests(path);
  ASSERT_GE(listener, 0) << path;
  for (const Case& c : cases) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (terminal ? ", in a terminal" : ", redirected"));
      // The board serves on this thread, as it serves on one thread: the
      // system ends a thread's pipe operations with the thread.
      ProbeRun run;
      std::thread probe([&] { run = terminal ? InATerminal(c.arguments) : Redirected(c.arguments); });
      const std::string line = ServeOne(listener, c.reply);
      probe.join();
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(run.status, static_cast<DWORD>(c.status));
      if (terminal) {
        // Both streams go to the terminal.
        EXPECT_NE(run.output.find(WithoutSpaces(c.output + c.errors)), std::string::npos)
            << run.output << "|" << run.errors.size() << "|" << run.errors;
      } else {
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.errors, c.errors);
      }
    }
  }
  CloseRequestHandle(listener);
}

TEST(CommandLineWindowsTest, NoBoardIsSaidAndEndsWithItsStatus) {
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "in a terminal" : "redirected");
    const ProbeRun run = terminal ? InATerminal(L"stop") : Redirected(L"stop");
    EXPECT_EQ(run.status, static_cast<DWORD>(RequestOutcome::NoBoard));
    const std::string said = terminal ? run.output : WithoutSpaces(run.errors);
    EXPECT_NE(said.find(WithoutSpaces("tavrik: no board is running")), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace tavrik
