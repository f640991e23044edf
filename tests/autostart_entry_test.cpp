// The start-at-login entry on Linux: where it goes, how its Exec line names
// the executable (checked by desktop-file-validate and by GLib's launcher,
// which parse it as a desktop does), that the desktop skips it once the
// program is gone (GLib's launcher and systemd's generator of login units),
// and what the back-end says when it cannot write or remove it.
#include "extras/autostart_entry.h"
#include "extras/autostart_desktop_entry.h"
#include "tests/support/temp_folder.h"

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

std::string Content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

int ExitCodeOf(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

TEST(AutostartEntryTest, EntryLiesInTheConfigFolderOfTheBaseDirectories) {
  struct Case {
    const char* configHome;
    const char* path;
  };
  const Case cases[] = {
      {"/cfg", "/cfg/autostart/tavrik.desktop"},
      {"/cfg/", "/cfg/autostart/tavrik.desktop"},
      {"", "/home/me/.config/autostart/tavrik.desktop"},
      {"relative/cfg", "/home/me/.config/autostart/tavrik.desktop"},  // ignored, as the rules say
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AutostartEntryPath(c.configHome, "/home/me"), c.path) << c.configHome;
  }
}

TEST(AutostartEntryTest, ExecArgumentIsQuotedAndEscapedOrRefused) {
  struct Case {
    const char* executable;
    const char* written;  // null: refused
  };
  const Case cases[] = {
      {"/usr/lib/tavrik/Tavrik", "/usr/lib/tavrik/Tavrik"},
      {"/home/me/音效 板/Tavrik", "\"/home/me/音效 板/Tavrik\""},
      {"/home/me/音效/Tavrik", "/home/me/音效/Tavrik"},
      {"/a$b/`c`/Tavrik", "\"/a\\\\$b/\\\\`c\\\\`/Tavrik\""},
      {"/a\"b\\c/Tavrik", "\"/a\\\\\"b\\\\\\\\c/Tavrik\""},
      {"/100%/Tavrik", "/100%%/Tavrik"},
      {"Tavrik", nullptr},                    // not absolute
      {"/a\nb/Tavrik", nullptr},              // a line break cannot stand in a value
      {"/\xD2\xF4\xD0\xA7/Tavrik", nullptr},  // GBK bytes: a desktop entry is UTF-8
  };
  for (const Case& c : cases) {
    const std::optional<std::string> written = ExecArgument(c.executable);
    if (c.written == nullptr) {
      EXPECT_FALSE(written.has_value()) << c.executable;
    } else {
      EXPECT_EQ(written.value_or("(refused)"), c.written) << c.executable;
    }
  }
}

// The units systemd's generator makes at login from the autostart entries of
// `configHome` alone.
std::string GeneratedUnits(const std::string& configHome, const std::string& output) {
  fs::remove_all(output);
  fs::create_directories(output);
  const std::string generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
  EXPECT_EQ(
      ExitCodeOf("XDG_CONFIG_HOME=" + Quoted(configHome) + " XDG_CONFIG_DIRS=/nonexistent " + generator +
                 " " + Quoted(output) + " " + Quoted(output) + " " + Quoted(output) + " 2>/dev/null"),
      0);
  std::string units;
  for (const auto& entry : fs::recursive_directory_iterator(output)) {
    if (entry.is_regular_file()) {
      units += Content(entry.path().string());
    }
  }
  return units;
}

class AutostartBackEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_top = test::MakeTempFolder("autostart");
    m_config = m_top + "/config home";
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_oldConfig = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
  }
  void TearDown() override {
    if (m_oldConfig) {
      ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(m_top);
  }
  std::string Entry() const { return m_config + "/autostart/tavrik.desktop"; }

  std::string m_top;
  std::string m_config;
  std::optional<std::string> m_oldConfig;
};

// Each executable below is a script that writes down how it was called; the
// entry written for it must pass the validator, and GLib's launcher, reading
// it as a desktop does at login, must start exactly that file.
TEST_F(AutostartBackEndTest, EntryIsValidAndItsExecStartsTheExecutableWhateverItsFolderIsCalled) {
  // ('%', which the entry doubles as the rules ask, is left out: GLib looks
  // for the program under the doubled name and finds none.)
  for (const char* folder : {"plain", "with spaces", "音效 板", "a$b `c` \"d\" 'e' \\f (g) #h"}) {
    SCOPED_TRACE(folder);
    const std::string executable = m_top + "/" + folder + "/Tavrik";
    const std::string record = m_top + "/started.txt";
    fs::remove(record);
    fs::create_directories(fs::path(executable).parent_path());
    std::ofstream(executable) << "#!/bin/sh\nprintf '%s' \"$0\" > " << Quoted(record) << "\n";
    fs::permissions(executable, fs::perms::owner_all, fs::perm_options::add);

    ASSERT_EQ(SetAutostartEntry(executable), AutostartResult::Done);
    ASSERT_TRUE(fs::is_regular_file(Entry()));
    EXPECT_EQ(ExitCodeOf("desktop-file-validate " + Quoted(Entry())), 0) << Content(Entry());
    ASSERT_EQ(ExitCodeOf("gio launch " + Quoted(Entry()) + " > /dev/null 2>&1"), 0) << Content(Entry());
    for (int i = 0; i < 250 && Content(record).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Content(record), executable) << Content(Entry());
    // (systemd 252 reads a backslash in a quoted Exec argument its own way and
    // makes no unit for that folder, TryExec or not.)
    if (std::string(folder).find('\\') == std::string::npos) {
      EXPECT_NE(GeneratedUnits(m_config, m_top + "/units").find("ExecStart="), std::string::npos)
          << Content(Entry());
    }

    // The program gone (uninstalled, its folder moved): the entry stays, and
    // the desktop starts nothing.
    fs::remove(executable);
    EXPECT_NE(Content(Entry()).find("\nTryExec="), std::string::npos) << Content(Entry());
    EXPECT_NE(ExitCodeOf("gio launch " + Quoted(Entry()) + " > /dev/null 2>&1"), 0) << Content(Entry());
    EXPECT_EQ(GeneratedUnits(m_config, m_top + "/units"), "") << Content(Entry());
  }
  // Removing it, and removing it again, is no error.
  EXPECT_EQ(RemoveAutostartEntry(), AutostartResult::Done);
  EXPECT_FALSE(fs::exists(Entry()));
  EXPECT_EQ(RemoveAutostartEntry(), AutostartResult::Done);
}

// A package of the older place wrote its entry for /opt/tavrik/Tavrik;
// moving it rewrites that entry, and only that one, for the new executable.
TEST_F(AutostartBackEndTest, AnEntryOfTheOlderPlaceIsMovedAndNoOtherEntryIsTouched) {
  const std::string moved = "/usr/lib/tavrik/Tavrik";
  const std::string older = *AutostartDesktopEntry(kOlderPackageExecutable);
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nothing: no entry
    bool rewritten;
  };
  const Case cases[] = {
      {"the older package's entry", older, true},
      {"the same, with Windows line ends and a line the user added",
       "[Desktop Entry]\r\nType=Application\r\nName=Tavrik\r\nExec=/opt/tavrik/Tavrik\r\nX-Mine=1\r\n", true},
      {"a portable copy's entry", *AutostartDesktopEntry("/home/me/board/Tavrik"), false},
      {"an entry that starts the old place with an argument",
       "[Desktop Entry]\nExec=/opt/tavrik/Tavrik --min\n", false},
      {"an entry that only mentions the old place",
       "[Desktop Entry]\nExec=/bin/true\nComment=/opt/tavrik/Tavrik\n", false},
      {"no entry", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_config);
    if (c.before) {
      fs::create_directories(m_config + "/autostart");
      std::ofstream(Entry(), std::ios::binary) << *c.before;
    }
    EXPECT_EQ(MoveAutostartEntry(kOlderPackageExecutable, moved), AutostartResult::Done);
    if (c.rewritten) {
      EXPECT_EQ(Content(Entry()), *AutostartDesktopEntry(moved));
    } else if (c.before) {
      EXPECT_EQ(Content(Entry()), *c.before);
    } else {
      EXPECT_FALSE(fs::exists(Entry()));
    }
  }
}

// The tests run as root, who writes through permission bits: the folder is
// made unusable by what stands in its place instead.
TEST_F(AutostartBackEndTest, EntryThatCannotBeWrittenOrRemovedIsAFailure) {
  fs::create_directories(m_config);
  std::ofstream(m_config + "/autostart") << "a file where the folder should be";
  EXPECT_EQ(SetAutostartEntry("/usr/lib/tavrik/Tavrik"), AutostartResult::Failed);
  EXPECT_EQ(SetAutostartEntry("relative/Tavrik"), AutostartResult::Failed);
  fs::remove(m_config + "/autostart");
  fs::create_directories(Entry() + "/not empty");  // a folder where the entry should be
  EXPECT_EQ(RemoveAutostartEntry(), AutostartResult::Failed);
}

}  // namespace
}  // namespace tavrik
