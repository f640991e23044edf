#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavrik {

// "清理系统垃圾": the script that ships in the run directory's data folder runs
// in a window of its own, with the board's working folder as its current
// folder; nothing waits for it. Each platform's back-end names the script
// and the way it is started.

enum class CleanupStart {
  Started,     // the script's window is on its way
  NoScript,    // the shipped script is not there
  NoTerminal,  // there is nothing to show the script in
};

// The script: run directory + "/data/qllj.sh" (data\qllj.bat on Windows).
std::string CleanupScriptPath(const std::string& runDirectory);

// Starts the script for the data root `dataRoot` (the folder whose data/ and
// mp3/ it cleans, handed over as TAVRIK_DATA_ROOT).
CleanupStart StartCleanupScript(const std::string& runDirectory, const std::string& dataRoot);

// The command line that shows `script` in a terminal: the first terminal of
// the list that `find` (a name to a full path, empty when absent) finds, with
// the option that runs a command; empty when none is found.
std::vector<std::string> TerminalCommand(const std::function<std::string(const std::string&)>& find,
                                         const std::string& script);

}  // namespace tavrik
