#pragma once

// The fixture of the end-to-end tests of the main menu's extras: the board
// started in a working folder and environment of the test's choosing, the
// menu's items.
#include "tests/e2e/board_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrik::e2e {

class ExtrasTest : public BoardTest {
protected:
  // The board started with `folder` as its working folder.
  void StartBoardIn(const std::string& folder, const std::map<std::string, std::string>& environment) {
    m_board = std::make_unique<Process>(std::vector<std::string>{"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"",
                                                                 "sh", folder, m_run.executable()},
                                        environment);
    m_window = FindWindow(kTitle);
    ASSERT_NE(m_window, 0u) << "the board did not show";
  }

  // A terminal that writes down its working folder, the data root it was
  // handed and its arguments, one record a start; then it runs the command
  // after its option, answering `answer`, into script.txt.
  std::string PutStandInTerminal(const std::string& answer = "n") {
    const std::string record = m_run.File("terminal.txt");
    const std::string terminal = m_run.File("bin/x-terminal-emulator");
    std::ofstream script(terminal);
    script << "#!/bin/sh\n{ printf 'pwd=%s\\n' \"$PWD\"; printf 'root=%s\\n' \"$TAVRIK_DATA_ROOT\";"
              " for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; echo end; } >> '"
           << record << "'\nshift\nprintf '" << answer << "\\n\\n' | \"$@\" >> '" << m_run.File("script.txt")
           << "' 2>&1\n";
    script.close();
    std::filesystem::permissions(terminal, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    return record;
  }

  static std::string Content(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

}  // namespace tavrik::e2e
