#pragma once

#include "tests/support/shell.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavrik::e2e {

// A run folder holding a copy of the board, its data and sound folders, a
// disk file that receives every sample the board plays, and a stand-in for
// the desktop's browser that writes down each address it is asked to open.
class RunFolder {
public:
  // `leaf`, when given, is the name (any bytes) of the folder the board lies
  // in, inside a fresh temporary folder.
  explicit RunFolder(const std::string& leaf = "");
  // Removes the folder with the board's copy and all it wrote, unless the
  // test failed (then it stays, to be looked at).
  ~RunFolder();
  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&& other) noexcept;  // the folder it had goes
  const std::string& path() const { return m_path; }
  std::string File(const std::string& relative) const { return m_path + "/" + relative; }
  std::string audioFile() const { return File("device.raw"); }
  // A name of its own per test process, so that boards of other runs on this
  // machine never meet this one's single-instance guard; the board's own
  // name once PlaceCommand has run.
  std::string executable() const { return File(m_executable); }
  // Lays the command `commandFile` (the built `tavrik`) beside the board,
  // under its own name, and gives the board the name it is built with, the
  // one the command looks for beside itself and whose socket it asks. The
  // lock and the socket lie in this folder's runtime folder, so that boards
  // of other runs are never met.
  void PlaceCommand(const std::string& commandFile);
  // The command beside the board; empty before PlaceCommand.
  const std::string& command() const { return m_command; }
  std::string openedFile() const { return File("opened.txt"); }
  std::map<std::string, std::string> Environment() const;
  // Sets a variable of the environment that Environment() gives from now on.
  void SetVariable(const std::string& name, const std::string& value) { m_variables[name] = value; }

private:
  void Remove();

  std::string m_top;  // the fresh temporary folder
  std::string m_path;
  std::string m_runtime;
  std::string m_executable;  // the board's file name in the folder
  std::string m_command;
  std::map<std::string, std::string> m_variables;
};

// A running board (or any program) started with its own environment.
class Process {
public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Running();
  // The exit code once it has ended within `timeout`, or -1000.
  int WaitForExit(std::chrono::milliseconds timeout);
  int pid() const { return m_pid; }

private:
  int m_pid = -1;
  int m_status = -1;
  bool m_ended = false;
};

using test::Shell;

// Polls `condition` every 20 ms until it holds or `timeout` passes, times
// the factor in TAVRIK_E2E_TIME_SCALE when that is set (sanitizer builds).
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The first visible window whose title matches `pattern`, or 0.
unsigned long FindWindow(const std::string& pattern,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
bool WindowMapped(unsigned long window);
Geometry WindowGeometry(unsigned long window);
// Clicks with XTest at a screen position (button 1 left, 3 right).
void ClickAt(int x, int y, int button = 1);
// The colour of one screen pixel as "#RRGGBB".
std::string PixelAt(int x, int y);
// The board's windows that are mapped now, one id a line.
std::string MappedBoardWindows();
// Waits until a popup of the board (a menu, a list) is mapped: a window of the
// board's that `before`, the MappedBoardWindows() of earlier, did not list.
bool WaitForPopup(const std::string& before, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Asks the window to close, as a window manager's close button would.
void RequestClose(unsigned long window);

// The samples the board has played so far, interleaved stereo float.
std::vector<float> ReadAudio(const std::string& file, std::size_t fromByte = 0);
std::size_t FileSize(const std::string& file);

}  // namespace tavrik::e2e
