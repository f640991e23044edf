// The Debian package that CPack builds: what it installs where, what it
// depends on, and whether the desktop's own validators accept its launcher
// and its metainfo.
#include "settings/data_files.h"
#include "settings/ini_file.h"
#include "tests/support/sound_fixtures.h"

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
    result.output.append(buffer, n);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

const std::string kPackage = TAVRIK_PACKAGE_FILE;
const std::string kAppId = TAVRIK_APP_ID;
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The package's entries as `dpkg-deb -c` lists them ("./usr/lib/tavrik/Tavrik",
// "./usr/bin/tavrik -> ../lib/tavrik/tavrik"), folders apart from the rest.
struct Contents {
  std::set<std::string> files;
  std::set<std::string> folders;
};

Contents ListContents() {
  Contents contents;
  std::istringstream lines(RunCommand("dpkg-deb -c " + Quoted(kPackage)).output);
  std::string line;
  while (std::getline(lines, line)) {
    // mode owner size date time path [-> target]
    std::istringstream fields(line);
    std::string mode, skip, path;
    fields >> mode >> skip >> skip >> skip >> skip;
    std::getline(fields >> std::ws, path);
    (mode.front() == 'd' ? contents.folders : contents.files).insert(path);
  }
  return contents;
}

TEST(PackageTest, HoldsThePortableTreeUnderUsrLibAndTheDesktopFilesInTheirPlaces) {
  std::set<std::string> expected = {
      "./usr/lib/tavrik/Tavrik",
      "./usr/lib/tavrik/tavrik",
      "./usr/lib/tavrik/data/路径.ini",
      "./usr/lib/tavrik/data/标题.ini",
      "./usr/lib/tavrik/data/pf.ini",
      "./usr/lib/tavrik/data/qllj.sh",
      // The mark that makes the board keep each user's data in their folder.
      "./usr/lib/tavrik/installed-by-package",
      // The command names the small command beside the board, never a data
      // folder.
      "./usr/bin/tavrik -> ../lib/tavrik/tavrik",
      "./usr/share/applications/" + kAppId + ".desktop",
      "./usr/share/metainfo/" + kAppId + ".metainfo.xml",
      "./usr/share/doc/tavrik/copyright",
      "./usr/share/doc/tavrik/changelog.gz",
      "./usr/share/man/man1/tavrik.1.gz",
  };
  for (const auto& sound : fs::directory_iterator(FsPath(TAVRIK_STARTER_DIR "/mp3"))) {
    const std::u8string name = sound.path().filename().u8string();
    expected.insert("./usr/lib/tavrik/mp3/" + std::string(name.begin(), name.end()));
  }
  for (const int size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    expected.insert("./usr/share/icons/hicolor/" + folder + "/apps/tavrik.png");
  }
  const Contents contents = ListContents();
  EXPECT_EQ(contents.files, expected) << "nothing missing, nothing else (no /usr/local, no build files)";
  EXPECT_EQ(contents.folders.count("./usr/lib/tavrik/data/zdpf/"), 1u) << "the custom skin's folder ships";
}

TEST(PackageTest, VersionIsTheProjectsAndDependenciesComeFromTheBinary) {
  const auto field = [](const std::string& name) {
    std::string value = RunCommand("dpkg-deb -f " + Quoted(kPackage) + " " + name).output;
    while (!value.empty() && value.back() == '\n') {
      value.pop_back();
    }
    return value;
  };
  EXPECT_EQ(field("Package"), "tavrik");
  EXPECT_EQ(field("Version"), TAVRIK_PROJECT_VERSION);
  const std::string depends = field("Depends");
  for (const char* library :
       {"libqt6widgets6", "libqt6gui6", "libsdl2-2.0-0", "libsndfile1", "libxcb-keysyms1"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
  }
  EXPECT_NE(field("Recommends").find("fonts-noto-cjk"), std::string::npos) << "the captions are Chinese";
  EXPECT_NE(field("Recommends").find("qt6-translations-l10n"), std::string::npos)
      << "Qt's own dialogs speak the board's language";
}

// Debian's own checker of packages: no error (those would keep the package out
// of Debian, and some, such as a file under /opt, break its rules); its
// warnings and notes are printed for whoever reads the log.
TEST(PackageTest, LintianFindsNoError) {
  const CommandResult lintian = RunCommand("lintian --fail-on error --info " + Quoted(kPackage));
  std::cout << lintian.output;
  EXPECT_EQ(lintian.status, 0) << lintian.output;
  std::istringstream lines(lintian.output);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  }
}

// The package unpacked into a fresh folder.
class UnpackedPackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_root = test::MakeTempFolder("unpacked");
    const CommandResult unpacked = RunCommand("dpkg-deb -x " + Quoted(kPackage) + " " + Quoted(m_root));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  }

  void TearDown() override {
    std::error_code error;
    fs::remove_all(m_root, error);
  }

  std::string File(const std::string& relative) const { return m_root + "/" + relative; }

  std::string m_root;
};

TEST_F(UnpackedPackageTest, LauncherAndMetainfoPassTheDesktopValidators) {
  const CommandResult desktop =
      RunCommand("desktop-file-validate " + Quoted(File("usr/share/applications/" + kAppId + ".desktop")));
  EXPECT_EQ(desktop.status, 0) << desktop.output;
  EXPECT_EQ(desktop.output, "") << "no error, warning or hint";

  const CommandResult metainfo = RunCommand("appstreamcli validate --no-net " +
                                            Quoted(File("usr/share/metainfo/" + kAppId + ".metainfo.xml")));
  EXPECT_EQ(metainfo.status, 0) << metainfo.output;
  EXPECT_EQ(metainfo.output.find("\nW:"), std::string::npos) << metainfo.output;
  EXPECT_EQ(metainfo.output.find("\nE:"), std::string::npos) << metainfo.output;
}

TEST_F(UnpackedPackageTest, TheBoardItsCommandAndItsCleanUpScriptAreExecutable) {
  for (const char* program :
       {"usr/lib/tavrik/Tavrik", "usr/lib/tavrik/tavrik", "usr/lib/tavrik/data/qllj.sh"}) {
    const fs::perms mode = fs::status(FsPath(File(program))).permissions();
    EXPECT_EQ(mode & fs::perms::owner_exec, fs::perms::owner_exec) << program;
    EXPECT_EQ(mode & fs::perms::others_exec, fs::perms::others_exec) << program;
  }
}

// The command answers a deck within the start of a bare C program: the
// system's loader brings in the C library alone, never Qt, the board's audio
// libraries or even the C++ runtime, whose few parts it uses are inside it.
TEST_F(UnpackedPackageTest, TheCommandLoadsOnlyTheCLibrary) {
  const CommandResult loaded = RunCommand("ldd " + Quoted(File("usr/lib/tavrik/tavrik")));
  ASSERT_EQ(loaded.status, 0) << loaded.output;
  std::set<std::string> libraries;
  std::istringstream lines(loaded.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    // The kernel's vDSO and the loader itself are in every process.
    if (name.rfind("linux-vdso", 0) != 0 && fs::path(name).filename().string().rfind("ld-linux", 0) != 0) {
      libraries.insert(name);
    }
  }
#ifdef TAVRIK_SANITIZED
  // A sanitized build links the sanitizers' runtimes, which need the C++
  // runtime as a shared library; nothing else may come in with them.
  std::erase_if(libraries, [](const std::string& name) {
    for (const char* allowed :
         {"libasan.", "libubsan.", "libtsan.", "liblsan.", "libstdc++.", "libm.", "libgcc_s."}) {
      if (name.rfind(allowed, 0) == 0) {
        return true;
      }
    }
    return false;
  });
#endif
  EXPECT_EQ(libraries, std::set<std::string>{"libc.so.6"}) << loaded.output;
}

TEST_F(UnpackedPackageTest, LauncherNamesTheShippedCommandAndIconAndTheMetainfoTheLauncher) {
  const std::string desktop = File("usr/share/applications/" + kAppId + ".desktop");
  const std::string command = ReadSetting(desktop, "Desktop Entry", "Exec");
  const std::string icon = ReadSetting(desktop, "Desktop Entry", "Icon");
  EXPECT_TRUE(fs::is_symlink(FsPath(File("usr/bin/" + command.substr(0, command.find(' '))))))
      << "Exec=" << command;
  for (const int size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_TRUE(fs::exists(FsPath(File("usr/share/icons/hicolor/" + folder + "/apps/" + icon + ".png"))))
        << "Icon=" << icon << " at " << folder;
  }
  const CommandResult launchable = RunCommand("grep -o '<launchable type=\"desktop-id\">[^<]*' " +
                                              Quoted(File("usr/share/metainfo/" + kAppId + ".metainfo.xml")));
  EXPECT_EQ(launchable.output, "<launchable type=\"desktop-id\">" + kAppId + ".desktop\n");
  const CommandResult screenshot = RunCommand("grep -c '<image[^>]*>https://' " +
                                              Quoted(File("usr/share/metainfo/" + kAppId + ".metainfo.xml")));
  EXPECT_EQ(screenshot.output, "1\n") << "one screenshot, by its address";
}

}  // namespace
}  // namespace tavrik
