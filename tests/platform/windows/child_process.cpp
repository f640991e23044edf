#include "tests/platform/windows/child_process.h"

#include "settings/data_files.h"
#include "settings/platform/windows/wide_text.h"

#include <vector>

namespace tavrik::test {

std::wstring TestHelperPath() {
  return WideFromUtf8(RunDirectory()) + L"\\" + WideFromUtf8(TAVRIK_TEST_HELPER_NAME);
}

ChildProcess::ChildProcess(const std::wstring& arguments) : ChildProcess(TestHelperPath(), arguments) {}

ChildProcess::ChildProcess(const std::wstring& executable, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE childInput = nullptr;
  HANDLE childOutput = nullptr;
  if (!CreatePipe(&childInput, &m_input, &inherited, 0)) {
    return;
  }
  if (!CreatePipe(&m_output, &childOutput, &inherited, 0)) {
    CloseHandle(childInput);
    return;
  }
  SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);

  std::wstring commandLine = L"\"" + executable + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    m_process = process.hProcess;
    CloseHandle(process.hThread);
  }
  // The child holds its own copies; ours would keep its input open.
  CloseHandle(childInput);
  CloseHandle(childOutput);
}

ChildProcess::~ChildProcess() {
  if (m_process != nullptr && !Finish(5000)) {
    TerminateProcess(m_process, 1);
  }
  for (HANDLE handle : {m_process, m_input, m_output}) {
    if (handle != nullptr) {
      CloseHandle(handle);
    }
  }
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
        }
      },
      [&] { return ended || lineEnd() != std::string::npos; });
  const std::size_t end = lineEnd();
  if (end == std::string::npos) {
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
