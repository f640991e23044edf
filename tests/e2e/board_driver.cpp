/*
 * Drives a board under test from outside. RunFolder lays out a temporary folder with a copy of the
 * executable, its data, sound and bin folders, a private runtime folder and a script in place of
 * xdg-open that appends each argument it gets to a file. Environment() then gives the variables a
 * Process is spawned with. Process starts a program with posix_spawn and reaps it with waitpid.
 * The free functions poll through WaitFor, which scales every timeout, and read the X display
 * through Shell calls to xdotool, xwininfo and ImageMagick's import.
 */
#include "tests/e2e/board_driver.h"

#include "tests/support/temp_folder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace tavrik::e2e {

namespace fs = std::filesystem;

RunFolder::RunFolder(const std::string& leaf) {
  // mkdtemp fills in the six X's inside the buffer itself, so the string's own data is passed and
  // m_top takes the name it made.
  std::string pattern = testing::TempDir() + "boardXXXXXX";
  m_top = mkdtemp(pattern.data());
  m_path = m_top;
  // The session's runtime folder lies outside the board's folder, whatever
  // that is named, as it does on a desktop.
  m_runtime = m_path + "/runtime";
  // With an empty leaf the board lies in the temporary folder itself; with "my board 音效" it lies
  // in <tmp>/boardXXXXXX/my board 音效, while the runtime folder stays one level up.
  if (!leaf.empty()) {
    m_path += "/" + leaf;
    fs::create_directory(m_path);
  }
  m_executable = "Tavrik-e2e-" + std::to_string(getpid());
  fs::copy_file(TAVRIK_EXECUTABLE, executable());
  fs::permissions(executable(), fs::perms::owner_all, fs::perm_options::add);
  fs::create_directories(m_path + "/data/zdpf");
  fs::create_directories(m_path + "/mp3");
  fs::create_directories(m_path + "/bin");
  fs::create_directories(m_runtime);
  // Replacing the bits leaves the runtime folder at mode 0700, as the XDG base directory rules ask
  // of XDG_RUNTIME_DIR.
  fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream opener(m_path + "/bin/xdg-open");
  opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openedFile() << "'\n";
  opener.close();
  fs::permissions(m_path + "/bin/xdg-open", fs::perms::owner_all, fs::perm_options::add);
}

// The rename moves the board's copy, and resetting m_executable keeps executable() pointing at it
// under the built name.
void RunFolder::PlaceCommand(const std::string& commandFile) {
  const std::string board = fs::path(TAVRIK_EXECUTABLE).filename().string();
  fs::rename(executable(), File(board));
  m_executable = board;
  m_command = File(fs::path(commandFile).filename().string());
  fs::copy_file(commandFile, m_command);
  fs::permissions(m_command, fs::perms::owner_all, fs::perm_options::add);
}

std::map<std::string, std::string> RunFolder::Environment() const {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) {
      // Splitting at the first '=' keeps any later '=' inside the value.
      environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  environment["PATH"] = m_path + "/bin:" + environment["PATH"];
  environment["SDL_AUDIODRIVER"] = "disk";
  environment["SDL_DISKAUDIOFILE"] = audioFile();
  environment["QT_QPA_PLATFORM"] = "xcb";
  environment["XDG_CURRENT_DESKTOP"] = "";
  environment["XDG_RUNTIME_DIR"] = m_runtime;
  // The session bus lives in the runtime folder, where a test that wants
  // one starts it. Without the variable, libdbus would fork at every start
  // of a board to launch a bus for the X display: under AddressSanitizer,
  // that child can deadlock before its exec, and the board waits for it.
  environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + m_runtime + "/bus";
  // Should a board here ever miss its data/, its per-user folder stays here.
  environment["XDG_DATA_HOME"] = m_path + "/share";
  environment.erase("BROWSER");
  // An X11 session, whatever session runs the tests; a test that wants a
  // Wayland one says so.
  environment.erase("WAYLAND_DISPLAY");
  environment.erase("TAVRIK_HOTKEYS");
  environment["XDG_SESSION_TYPE"] = "x11";
  // The variables set through SetVariable come last and so override every value above, as
  // BrokenOutputTest does with SDL_AUDIODRIVER.
  for (const auto& [name, value] : m_variables) {
    environment[name] = value;
  }
  return environment;
}

RunFolder::~RunFolder() {
  Remove();
}

// std::exchange empties the other's m_top, so its destructor finds nothing to remove.
RunFolder::RunFolder(RunFolder&& other) noexcept
    : m_top(std::exchange(other.m_top, {})),
      m_path(std::move(other.m_path)),
      m_runtime(std::move(other.m_runtime)),
      m_executable(std::move(other.m_executable)),
      m_command(std::move(other.m_command)) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    m_top = std::exchange(other.m_top, {});
    m_path = std::move(other.m_path);
    m_runtime = std::move(other.m_runtime);
    m_executable = std::move(other.m_executable);
    m_command = std::move(other.m_command);
  }
  return *this;
}

void RunFolder::Remove() {
  // The folder is kept whenever the current test has recorded a failure; clearing m_top makes a
  // second call do nothing.
  if (!m_top.empty() && !testing::Test::HasFailure()) {
    test::RemoveFolder(m_top);
  }
  m_top.clear();
}

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment) {
  // envText and argv must outlive posix_spawn, since envs and args only point into their strings.
  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) {
    envText.push_back(name + "=" + value);
  }
  std::vector<char*> args, envs;
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  for (auto& e : envText) {
    envs.push_back(e.data());
  }
  envs.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path; on failure m_pid stays -1 and
  // Running() and the destructor do nothing.
  if (posix_spawn(&m_pid, argv[0].c_str(), nullptr, nullptr, args.data(), envs.data()) != 0) {
    m_pid = -1;
  }
}

Process::~Process() {
  if (m_pid > 0 && !m_ended) {
    // A process still running is killed and reaped, so none outlives its Process.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

bool Process::Running() {
  if (m_pid <= 0 || m_ended) {
    return false;
  }
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child runs; once it has been reaped its status cannot
  // be asked again, so it is kept here.
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_ended = true;
    m_status = status;
    return false;
  }
  return true;
}

int Process::WaitForExit(std::chrono::milliseconds timeout) {
  WaitFor([this] { return !Running(); }, timeout);
  if (!m_ended) {
    return -1000;
  }
  // An exit gives its code, a signal its negated number: SIGTERM gives -15.
  return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -WTERMSIG(m_status);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  // A board built with the sanitizers runs several times slower; their run
  // stretches every wait by TAVRIK_E2E_TIME_SCALE.
  static const double scale = [] {
    // Read once per test process; an unset, unparsable (atof gives 0) or smaller value leaves the
    // factor at 1, while "3" stretches a 5 s wait to 15 s.
    const char* text = std::getenv("TAVRIK_E2E_TIME_SCALE");
    const double value = text != nullptr ? std::atof(text) : 1.0;
    return value > 1.0 ? value : 1.0;
  }();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::milliseconds>(timeout * scale);
  // The condition is tested before the deadline, so it is tried at least once even with a zero
  // timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

unsigned long FindWindow(const std::string& pattern, std::chrono::milliseconds timeout) {
  unsigned long window = 0;
  WaitFor(
      [&] {
        const std::string found =
            Shell("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
        window = found.empty() ? 0 : std::stoul(found);
        return window != 0;
      },
      timeout);
  return window;
}

bool WindowMapped(unsigned long window) {
  // xwininfo's errors are dropped, so an unknown window counts as unmapped.
  return Shell("xwininfo -id " + std::to_string(window) + " 2>/dev/null | grep -c 'IsViewable'") == "1";
}

Geometry WindowGeometry(unsigned long window) {
  std::istringstream shell(Shell("xdotool getwindowgeometry --shell " + std::to_string(window)));
  Geometry geometry;
  std::string line;
  // --shell prints NAME=value lines; a field not printed stays 0, and others such as SCREEN are
  // read and passed over.
  while (std::getline(shell, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const std::string name = line.substr(0, equals);
    const int value = std::stoi(line.substr(equals + 1));
    if (name == "X")
      geometry.x = value;
    if (name == "Y")
      geometry.y = value;
    if (name == "WIDTH")
      geometry.width = value;
    if (name == "HEIGHT")
      geometry.height = value;
  }
  return geometry;
}

void ClickAt(int x, int y, int button) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
        std::to_string(button));
}

std::string PixelAt(int x, int y) {
  const std::string text = Shell("import -window root -crop 1x1+" + std::to_string(x) + "+" +
                                 std::to_string(y) + " -depth 8 txt:- 2>/dev/null | tail -1");
  const auto hash = text.find('#');
  // The seven characters from '#' are the colour as "#RRGGBB"; no '#' in the output gives an empty
  // string.
  return hash == std::string::npos ? std::string() : text.substr(hash, 7);
}

std::string MappedBoardWindows() {
  // Sorted, so two calls compare line for line.
  return Shell("xdotool search --onlyvisible --classname Tavrik 2>/dev/null | sort");
}

bool WaitForPopup(const std::string& before, std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        std::istringstream now(MappedBoardWindows());
        std::string id;
        while (std::getline(now, id)) {
          // Any id now mapped that the earlier text does not contain counts as a new popup.
          if (before.find(id) == std::string::npos) {
            return true;
          }
        }
        return false;
      },
      timeout);
}

std::size_t FileSize(const std::string& file) {
  struct stat status {};
  // A file that cannot be stat'ed, missing ones included, reads as size 0.
  return stat(file.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

std::vector<float> ReadAudio(const std::string& file, std::size_t fromByte) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(fromByte));
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Bytes short of a whole float are dropped: 10 bytes give 2 samples.
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) {  // memcpy is not to be given the null of an empty vector
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  }
  return samples;
}

}  // namespace tavrik::e2e
