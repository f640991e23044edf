#include "tests/platform/windows/child_process.h"

#include "settings/data_files.h"
#include "settings/platform/windows/wide_text.h"

#include <cstdio>
#include <vector>

namespace tavrik::test {

std::wstring TestHelperPath() {
  return WideFromUtf8(RunDirectory()) + L"\\" + WideFromUtf8(TAVRIK_TEST_HELPER_NAME);
}

ChildProcess::ChildProcess(const std::wstring& arguments) : ChildProcess(TestHelperPath(), arguments) {}

ChildProcess::ChildProcess(const std::wstring& executable, const std::wstring& arguments)
    : m_executable(executable), m_arguments(arguments) {
  // Now and then Wine fails a start before the program runs, as it does for
  // the test programs themselves (cmake/run-under-wine.sh): a start that
  // fails is tried once more, saying so.
  for (int attempt = 0; attempt < 2 && m_process == nullptr; ++attempt) {
    Start();
    if (m_process == nullptr) {
      std::fprintf(stderr, "A helper process did not start (error %lu)%s\n", m_startError,
                   attempt == 0 ? ": once more" : "");
    }
  }
}

ChildProcess::~ChildProcess() {
  if (m_process != nullptr && !Finish(5000)) {
    TerminateProcess(m_process, 1);
  }
  CloseHandles();
}

void ChildProcess::CloseHandles() {
  for (HANDLE* handle : {&m_process, &m_input, &m_output}) {
    if (*handle != nullptr) {
      CloseHandle(*handle);
      *handle = nullptr;
    }
  }
}

void ChildProcess::Start() {
  CloseHandles();
  m_pending.clear();
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE childInput = nullptr;
  HANDLE childOutput = nullptr;
  if (!CreatePipe(&childInput, &m_input, &inherited, 0)) {
    m_startError = GetLastError();
    return;
  }
  if (!CreatePipe(&m_output, &childOutput, &inherited, 0)) {
    m_startError = GetLastError();
    CloseHandle(childInput);
    return;
  }
  SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);

  std::wstring commandLine = L"\"" + m_executable + L"\" " + m_arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(m_executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    m_process = process.hProcess;
    m_startError = 0;
    CloseHandle(process.hThread);
  } else {
    m_startError = GetLastError();
  }
  // The child holds its own copies; ours would keep its input open.
  CloseHandle(childInput);
  CloseHandle(childOutput);
}

std::string ChildProcess::ReadLine(DWORD timeoutMs) {
  const auto lineEnd = [this] { return m_pending.find('\n'); };
  bool ended = false;
  WaitUntil(
      timeoutMs,
      [&] {
        DWORD available = 0;
        if (!PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr)) {
          ended = true;  // the child closed its output
          return;
        }
        if (available == 0) {
          Sleep(10);
          return;
        }
        std::vector<char> buffer(available);
        DWORD count = 0;
        if (ReadFile(m_output, buffer.data(), available, &count, nullptr)) {
          m_pending.append(buffer.data(), count);
          m_said = m_said || count > 0;
        }
      },
      [&] { return ended || lineEnd() != std::string::npos; });
  const std::size_t end = lineEnd();
  if (end == std::string::npos) {
    // Every helper says something first. One that ended with a failure
    // before saying anything never ran: Wine ended it at its start, as above.
    DWORD status = 0;
    if (ended && !m_said && !m_restarted && m_process != nullptr &&
        WaitForSingleObject(m_process, timeoutMs) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(m_process, &status) && status != 0) {
      std::fprintf(stderr, "A helper process ended before saying anything (status %lu): once more\n", status);
      m_restarted = true;
      Start();
      return ReadLine(timeoutMs);
    }
    return {};
  }
  std::string line = m_pending.substr(0, end);
  m_pending.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

bool ChildProcess::Finish(DWORD timeoutMs) {
  if (m_input != nullptr) {
    CloseHandle(m_input);
    m_input = nullptr;
  }
  return m_process != nullptr && WaitForSingleObject(m_process, timeoutMs) == WAIT_OBJECT_0;
}

bool ChildProcess::Kill(DWORD timeoutMs) {
  return m_process != nullptr && TerminateProcess(m_process, 1) &&
         WaitForSingleObject(m_process, timeoutMs) == WAIT_OBJECT_0;
}

void PumpMessages(DWORD ms) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace tavrik::test
