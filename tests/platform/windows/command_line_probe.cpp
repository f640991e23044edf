// A window program that begins as the board does: given a command, it asks
// the board of its own executable's name and ends with the answer's status;
// without one it would be the board, which it is not (status 99).
#include "app/command_line.h"
#include "app/startup_core.h"

#include <string_view>
#include <vector>

int main(int argc, char* argv[]) {
  if (tavrik::IsBoardCommand(argc, argv)) {
    return tavrik::RunBoardCommand(std::vector<std::string_view>(argv + 1, argv + argc),
                                   tavrik::OwnExecutableName());
  }
  return 99;
}
