#pragma once

#include <windows.h>

#include <string>

namespace tavrik::test {

// The test helper (test_helper.cpp) started as a second process, with pipes
// for its input and output.
class ChildProcess {
public:
  // The helper beside the test executable.
  explicit ChildProcess(const std::wstring& arguments);
  // A copy of the helper at `executable`.
  ChildProcess(const std::wstring& executable, const std::wstring& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return m_process != nullptr; }
  // Why it did not start: the system's error code, 0 once started.
  DWORD StartError() const { return m_startError; }
  // The next line it prints, without its line ending; empty when none comes
  // within `timeoutMs` or it ends first. A start that fails, or a helper
  // that ends with a failure before saying anything, is tried once more.
  std::string ReadLine(DWORD timeoutMs);
  // Closes its input, which ends it, and waits for its end.
  bool Finish(DWORD timeoutMs);
  // Ends it at once, as a crash or the task manager would, and waits for
  // its end.
  bool Kill(DWORD timeoutMs);

private:
  // Starts the helper anew, with new pipes.
  void Start();
  void CloseHandles();

  std::wstring m_executable;
  std::wstring m_arguments;
  HANDLE m_process = nullptr;
  HANDLE m_input = nullptr;   // our end of its standard input
  HANDLE m_output = nullptr;  // our end of its standard output
  DWORD m_startError = 0;
  bool m_said = false;       // it has written something
  bool m_restarted = false;  // it ended before saying anything and was started again
  std::string m_pending;
};

// Runs `step` until `condition` holds or `timeoutMs` pass; the condition's
// last answer.
template <typename Step, typename Condition>
bool WaitUntil(DWORD timeoutMs, Step step, Condition condition) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!condition()) {
    if (GetTickCount64() >= deadline) {
      return condition();
    }
    step();
  }
  return true;
}

// The test helper beside the test executable.
std::wstring TestHelperPath();

// Dispatches this thread's window messages for up to `ms` milliseconds, or
// until one arrives and is handled.
void PumpMessages(DWORD ms);

}  // namespace tavrik::test
