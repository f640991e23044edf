// ./run builds the board alone: the build folder its set-up configures
// (tavrik_configure_board in scripts/setup.sh, the very function ./run
// calls) holds one executable, the board, and no test, so a first run
// builds nothing it will not start; the folder ./test configures
// (tavrik_configure_all) holds the tests, read the same way. The folders'
// targets are read from CMake's own file API, as an IDE reads them.
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace tavrik {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Configures `build` with the set-up's function `function`; true when CMake
// succeeded.
bool Configure(const std::string& function, const std::string& build) {
  // The file API's query, made before CMake runs, asks it for its targets.
  fs::create_directories(build + "/.cmake/api/v1/query");
  std::ofstream(build + "/.cmake/api/v1/query/codemodel-v2");
  const std::string command = "bash -c 'TAVRIK_WERROR=OFF; source \"$0\"; \"$1\" \"$2\"' " +
                              Quoted(std::string(TAVRIK_SOURCE_DIR) + "/scripts/setup.sh") + " " + function +
                              " " + Quoted(build) + " > " + Quoted(build + "/configure.log") + " 2>&1";
  return std::system(command.c_str()) == 0;
}

// The targets of `type` (EXECUTABLE, STATIC_LIBRARY, ...) in the file API's
// reply under `build`.
std::set<std::string> TargetsOfType(const std::string& build, const std::string& type) {
  std::set<std::string> names;
  const std::regex name(R"re("name"\s*:\s*"([^"]+)")re");
  const std::regex typeField(R"re("type"\s*:\s*")re" + type + "\"");
  const fs::path reply = build + "/.cmake/api/v1/reply";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(reply, error)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("target-", 0) != 0) {
      continue;
    }
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    std::smatch match;
    if (std::regex_search(json, typeField) && std::regex_search(json, match, name)) {
      names.insert(match[1]);
    }
  }
  return names;
}

int CountOfTests(const std::string& build) {
  const std::string list = build + "/tests.txt";
  const std::string command = "ctest --test-dir " + Quoted(build) + " -N > " + Quoted(list) + " 2>&1";
  if (std::system(command.c_str()) != 0) {
    return -1;
  }
  const std::string text = test::FileContent(list);
  std::smatch total;
  return std::regex_search(text, total, std::regex(R"(Total Tests: (\d+))")) ? std::stoi(total[1]) : -1;
}

TEST(RunBuildTest, RunsBuildFolderHoldsTheBoardAndNoTestWhereTestsHoldsThemAll) {
  const std::string top = test::MakeTempFolder("run-build");
  const std::string run = top + "/run";
  ASSERT_TRUE(Configure("tavrik_configure_board", run)) << test::FileContent(run + "/configure.log");
  EXPECT_EQ(TargetsOfType(run, "EXECUTABLE"), (std::set<std::string>{"Tavrik", "tavrik_command"}));
  EXPECT_EQ(CountOfTests(run), 0);

  const std::string all = top + "/all";
  ASSERT_TRUE(Configure("tavrik_configure_all", all)) << test::FileContent(all + "/configure.log");
  const std::set<std::string> executables = TargetsOfType(all, "EXECUTABLE");
  EXPECT_EQ(executables.count("Tavrik"), 1U);
  EXPECT_EQ(executables.count("run_build_test"), 1U) << "the tests' folder was read wrong";
  EXPECT_GT(CountOfTests(all), 0);
  test::RemoveFolder(top);
}

}  // namespace
}  // namespace tavrik
