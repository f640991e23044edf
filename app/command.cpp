// `tavrik`: the command a host types, a deck runs and the launcher starts.
// With a command word (`tavrik play 3`, `tavrik status`) it asks the running
// board over the board's socket and ends. Otherwise (no arguments, or the
// board's own options such as Qt's `-platform xcb`) it becomes the board that
// lies beside it: the same process, its arguments passed on unchanged. It
// links neither Qt nor the board's libraries, whose loading would cost a
// command more than the press itself.
#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The board's executable file name: its socket and lock carry this name,
// not the command's.
constexpr const char* kBoardFile = TAVRIK_EXECUTABLE_FILE;

// The board's executable in the folder of this command's file, links
// resolved (the command /usr/bin/tavrik is a link into the board's folder);
// empty when this command's own path cannot be read.
std::string BoardBeside() {
  char own[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", own, sizeof(own));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(own)) {
    return {};
  }
  const std::string_view path(own, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {};
  }
  return std::string(path.substr(0, slash + 1)) + kBoardFile;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (tavrik::IsBoardCommand(argc, argv)) {
    return tavrik::RunBoardCommand(std::vector<std::string_view>(argv + 1, argv + argc), kBoardFile);
  }
  const std::string board = BoardBeside();
  if (board.empty()) {
    std::fputs("tavrik: cannot read this command's own path (/proc/self/exe), beside which the board lies\n",
               stderr);
    return 127;
  }
  // A process started without even its own name still gives the board one.
  char* const bare[] = {const_cast<char*>(board.c_str()), nullptr};
  ::execv(board.c_str(), argc > 0 ? argv : bare);
  const int error = errno;
  // As a shell says it: 127 for a program that is not there, 126 for one
  // that cannot run.
  const bool missing = error == ENOENT || error == ENOTDIR;
  std::fprintf(stderr, "tavrik: %s %s: %s\n",
               missing ? "no board beside this command:" : "cannot start the board", board.c_str(),
               std::strerror(error));
  return missing ? 127 : 126;
}
