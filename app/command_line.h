#pragma once

#include <string_view>
#include <vector>

namespace tavrik {

// True when the process was started to ask a running board something rather
// than to be the board: its first argument is a word (Qt's own options begin
// with "-").
bool IsBoardCommand(int argc, char* argv[]);

// `tavrik play N` and the others: the request goes over the socket of the
// board whose executable file is named `boardName` (the board's own name when
// the board's executable is asked, "Tavrik" when the small command `tavrik`
// is); its answer goes to stdout, or one line to stderr. Returns the exit
// status (RequestOutcome). Starts no Qt and takes no lock.
int RunBoardCommand(const std::vector<std::string_view>& arguments, std::string_view boardName);

}  // namespace tavrik
