// The clean-up script on Windows: data\qllj.bat through the shell's "open"
// action, which runs a batch file in a console window of its own with the
// board's working folder as its current folder.
#include "extras/cleanup_script.h"

#include "extras/shell_open.h"
#include "settings/data_files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavrik {

std::string CleanupScriptPath(const std::string& runDirectory) {
  return runDirectory + "\\data\\qllj.bat";
}

std::vector<std::string> TerminalCommand(const std::function<std::string(const std::string&)>&,
                                         const std::string& script) {
  return {script};  // the shell chooses the console
}

CleanupStart StartCleanupScript(const std::string& runDirectory, const std::string& dataRoot) {
  const std::string script = CleanupScriptPath(runDirectory);
  std::error_code error;
  if (!std::filesystem::is_regular_file(FsPath(script), error)) {
    return CleanupStart::NoScript;
  }
  // The script finds the data root beside itself when it is the run
  // directory's; a per-user data root is handed over in the environment.
  _wputenv_s(L"TAVRIK_DATA_ROOT", FsPath(dataRoot).wstring().c_str());
  return OpenFileWithShell(script) ? CleanupStart::Started : CleanupStart::NoTerminal;
}

}  // namespace tavrik
