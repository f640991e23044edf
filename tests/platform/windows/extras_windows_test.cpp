// The Windows desktop services: the autostart entry under the Run keys, and
// the shell's "open" action for a script and for a web address.
#include "extras/autostart_entry.h"
#include "extras/platform/windows/run_key.h"
#include "extras/shell_open.h"
#include "settings/data_files.h"
#include "settings/platform/windows/wide_text.h"
#include "tests/platform/windows/child_process.h"
#include "tests/support/temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <optional>
#include <string>

namespace tavrik {
namespace {

constexpr DWORD kTimeoutMs = 20000;

// The value "tavrik" of the Run key under `root`, if it is there as REG_SZ.
std::optional<std::wstring> RunValue(HKEY root) {
  wchar_t data[1024];
  DWORD size = sizeof data;
  if (RegGetValueW(root, kRunKeyPath, kRunValueName, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

HKEY OpenForReading(HKEY root) {
  HKEY key = nullptr;
  RegCreateKeyExW(root, kRunKeyPath, 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key, nullptr);
  return key;
}

class AutostartTest : public ::testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    for (HKEY key : {m_machine, m_machineReadOnly, m_user, m_userReadOnly}) {
      if (key != nullptr) {
        RegCloseKey(key);
      }
    }
    Clear();
  }
  static void Clear() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      RegDeleteKeyValueW(root, kRunKeyPath, kRunValueName);
    }
  }

  HKEY m_machine = OpenRunKey(HKEY_LOCAL_MACHINE);
  HKEY m_machineReadOnly = OpenForReading(HKEY_LOCAL_MACHINE);
  HKEY m_user = OpenRunKey(HKEY_CURRENT_USER);
  HKEY m_userReadOnly = OpenForReading(HKEY_CURRENT_USER);
};

TEST_F(AutostartTest, TheEntryIsSetReadBackAndRemoved) {
  struct Case {
    const char* executable;
    const wchar_t* stored;
  };
  const Case cases[] = {
      {"D:\\音效\\Tavrik.exe", L"D:\\\u97F3\u6548\\Tavrik.exe"},
      {"C:/Tavrik/Tavrik.exe", L"C:\\Tavrik\\Tavrik.exe"},  // the board's own separators
      // A blank would let Windows try "C:\Program.exe" first.
      {"C:\\Program Files\\Tavrik\\Tavrik.exe", L"\"C:\\Program Files\\Tavrik\\Tavrik.exe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(SetAutostartEntry(c.executable), AutostartResult::Done);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::optional<std::wstring>(c.stored));
    EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::nullopt);
    EXPECT_EQ(RemoveAutostartEntry(), AutostartResult::Done);
    EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::nullopt);
    // A value that is not there is no error.
    EXPECT_EQ(RemoveAutostartEntry(), AutostartResult::Done);
  }
}

TEST_F(AutostartTest, WithoutTheRightToWriteForEveryUserTheEntryIsThisUsers) {
  ASSERT_NE(m_machineReadOnly, nullptr);
  ASSERT_NE(m_user, nullptr);
  EXPECT_EQ(SetRunValue(m_machineReadOnly, m_user, L"C:\\b\\Tavrik.exe"), AutostartResult::ThisUserOnly);
  EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::optional<std::wstring>(L"C:\\b\\Tavrik.exe"));
  EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::nullopt);
  // Nothing for every user to remove: removed for this user, and done.
  EXPECT_EQ(DeleteRunValue(m_machineReadOnly, m_user), AutostartResult::Done);
  EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::nullopt);

  // Neither key writable: nothing is set.
  EXPECT_EQ(SetRunValue(m_machineReadOnly, m_userReadOnly, L"C:\\b\\Tavrik.exe"), AutostartResult::Failed);
  EXPECT_EQ(SetRunValue(nullptr, nullptr, L"C:\\b\\Tavrik.exe"), AutostartResult::Failed);
  EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::nullopt);
  EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::nullopt);
}

TEST_F(AutostartTest, AnEntryForEveryUserThatCannotBeRemovedIsReported) {
  ASSERT_EQ(SetRunValue(m_machine, m_user, L"C:\\a\\Tavrik.exe"), AutostartResult::Done);
  EXPECT_EQ(DeleteRunValue(m_machineReadOnly, m_user), AutostartResult::Failed);
  EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::optional<std::wstring>(L"C:\\a\\Tavrik.exe"));
}

TEST_F(AutostartTest, AnEntryForEveryUserReplacesThisUsersEntry) {
  // Set for this user while there was no right; later set for every user.
  ASSERT_EQ(SetRunValue(m_machineReadOnly, m_user, L"C:\\old\\Tavrik.exe"), AutostartResult::ThisUserOnly);
  EXPECT_EQ(SetRunValue(m_machine, m_user, L"C:\\new\\Tavrik.exe"), AutostartResult::Done);
  EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::optional<std::wstring>(L"C:\\new\\Tavrik.exe"));
  EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::nullopt);
  // Removing clears both.
  ASSERT_EQ(SetRunValue(m_machineReadOnly, m_user, L"C:\\old\\Tavrik.exe"), AutostartResult::ThisUserOnly);
  EXPECT_EQ(RemoveAutostartEntry(), AutostartResult::Done);
  EXPECT_EQ(RunValue(HKEY_LOCAL_MACHINE), std::nullopt);
  EXPECT_EQ(RunValue(HKEY_CURRENT_USER), std::nullopt);
}

bool WaitForFile(const std::string& path) {
  return test::WaitUntil(
      kTimeoutMs, [] { Sleep(20); }, [&] { return std::filesystem::exists(FsPath(path)); });
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

TEST(ShellOpenTest, AScriptRunsInTheCallersCurrentFolder) {
  const std::string run = test::MakeTempFolder("cleanup");
  ASSERT_TRUE(test::MakeFolder(run + "/data"));
  // Writes where it lies, and the folder it runs in.
  ASSERT_TRUE(test::PutFile(run + std::string(kCleanupScript), "@cd > \"%~dp0ran.txt\"\r\n"));
  ASSERT_TRUE(OpenFileWithShell(run + std::string(kCleanupScript)));
  ASSERT_TRUE(WaitForFile(run + "/data/ran.txt"));
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  // The file appears when the script starts writing: wait for the line.
  std::string folder;
  test::WaitUntil(
      kTimeoutMs, [] { Sleep(20); },
      [&] {
        folder = test::FileContent(run + "/data/ran.txt");
        return folder.find('\n') != std::string::npos;
      });
  EXPECT_EQ(Trimmed(folder), Utf8FromWide(current));
  EXPECT_FALSE(OpenFileWithShell(run + "/data/absent.bat"));
}

// A URL scheme of the test's own, whose handler is the test helper: it
// writes the address it was given to a file.
class WebAddressTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.empty());
    // Wine reads the classes of every user, Windows this user's first; a
    // user without elevation may write only their own.
    bool registered = false;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      registered = Register(root) || registered;
    }
    ASSERT_TRUE(registered);
  }
  void TearDown() override {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeW(root, kSchemeKey);
    }
  }

  bool Register(HKEY root) const {
    HKEY scheme = nullptr;
    if (RegCreateKeyExW(root, kSchemeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scheme, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    HKEY command = nullptr;
    const bool made = RegCreateKeyExW(scheme, L"shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &command, nullptr) == ERROR_SUCCESS;
    if (made) {
      SetString(scheme, L"URL Protocol", L"");
      SetString(command, nullptr,
                L"\"" + test::TestHelperPath() + L"\" record \"" + WideFromUtf8(Recorded()) + L"\" \"%1\"");
      RegCloseKey(command);
    }
    RegCloseKey(scheme);
    return made;
  }

  static void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  std::string Recorded() const { return m_folder + "\\address.txt"; }

  static constexpr wchar_t kSchemeKey[] = L"Software\\Classes\\tavrik-test";
  std::string m_folder = test::MakeTempFolder("browser");
};

TEST_F(WebAddressTest, TheAddressReachesTheHandlerAsGiven) {
  // As the search builds it: the search text percent-encoded.
  const std::string address = "tavrik-test://sounds.tavrik.example/plus/search.php?q=a%20b%26c%23d%E6%8E%8C";
  ASSERT_TRUE(OpenWebAddress(address));
  ASSERT_TRUE(WaitForFile(Recorded()));
  EXPECT_EQ(test::FileContent(Recorded()), address);
}

TEST_F(WebAddressTest, AnAddressNoProgramOpensIsRefused) {
  EXPECT_FALSE(OpenWebAddress("tavrik-unknown-scheme://host/"));
}

}  // namespace
}  // namespace tavrik
