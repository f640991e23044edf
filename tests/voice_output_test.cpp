// The voice output's rules over a sound server of the test's own making:
// what is made, removed, stored and opened, without a real server. The
// server's calls run on the voice devices' thread; their answers come back
// to the test's thread, which stands for the interface thread, through a
// queue it runs as an event loop would.
#include "audio/voice_output.h"
#include "audio/voice_devices.h"
#include "settings/setting_registry.h"
#include "tests/support/recording_audio_library.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavrik {
namespace {

using namespace std::chrono_literals;

// The interface thread's event loop, as far as the voice output uses it: the
// calls posted from the voice devices' thread, run when the test asks.
class PostedCalls {
public:
  VoiceDevicesWorker::Post post() {
    return [this](std::function<void()> call) {
      const std::lock_guard lock(m_lock);
      m_calls.push_back(std::move(call));
      m_posted.notify_all();
    };
  }

  // Runs the posted calls, in order, until `done` holds; false when it does
  // not within `timeout`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::function<void()> call;
      {
        std::unique_lock lock(m_lock);
        if (!m_posted.wait_until(lock, deadline, [this] { return !m_calls.empty(); })) {
          return false;
        }
        call = std::move(m_calls.front());
        m_calls.pop_front();
      }
      call();
    }
    return true;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_calls;
};

// A server whose devices show up in the library's list as soon as they are
// made, and go from it when removed; devices already there are kept. Called
// on the voice devices' thread; the test reads what it recorded once the
// answer has come back.
class FakeVoiceDevices final : public VoiceDevices {
public:
  explicit FakeVoiceDevices(test::RecordingAudioLibrary& library) : m_library(library) {}

  bool available = true;
  bool creatable = true;
  // When set, Ensure waits for it: a server that has not answered yet.
  std::shared_future<void> answer;
  std::vector<std::string> calls;

  bool Available() override { return available; }
  bool Ensure() override {
    calls.push_back("Ensure");
    if (answer.valid()) {
      answer.wait();
    }
    if (!creatable) {
      return false;
    }
    auto& devices = m_library.devices;
    if (std::find(devices.begin(), devices.end(), std::string(kVirtualOutputName)) == devices.end()) {
      devices.push_back(std::string(kVirtualOutputName));
    }
    return true;
  }
  void Remove() override {
    calls.push_back("Remove");
    Unlist();
  }
  bool MixMicrophone(bool on) override {
    calls.push_back(on ? "Mix on" : "Mix off");
    return true;
  }
  int ServerRate() override { return 48000; }

private:
  void Unlist() {
    auto& devices = m_library.devices;
    devices.erase(std::remove(devices.begin(), devices.end(), std::string(kVirtualOutputName)),
                  devices.end());
  }
  test::RecordingAudioLibrary& m_library;
};

class VoiceOutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_root = test::MakeTempFolder("voice");
    ASSERT_TRUE(test::MakeFolder(m_root + "/data"));
    m_library.devices = {"Speakers", "Headphones"};
  }

  void Store(Setting setting, std::string_view value) { WriteTextSetting(m_root, setting, value); }
  std::string Stored(Setting setting) const { return ReadTextSetting(m_root, setting); }

  // Each call below asks and then runs the posted answers until its own is
  // in; it returns what that answer said.
  bool Restore(VoiceOutput& voice) {
    return Await([&](std::function<void(bool)> done) { voice.Restore(std::move(done)); });
  }
  bool Heal(VoiceOutput& voice) {
    return Await([&](std::function<void(bool)> done) { voice.Heal(std::move(done)); });
  }
  bool SetVirtualMicrophone(
      VoiceOutput& voice, bool on, std::function<void(bool)> reopen = [](bool) {}) {
    return Await(
        [&](std::function<void(bool)> done) { voice.SetVirtualMicrophone(on, reopen, std::move(done)); });
  }
  bool SetMixMicrophone(VoiceOutput& voice, bool on) {
    return Await([&](std::function<void(bool)> done) { voice.SetMixMicrophone(on, std::move(done)); });
  }

  bool Await(const std::function<void(std::function<void(bool)>)>& ask) {
    auto answer = std::make_shared<std::optional<bool>>();
    ask([answer](bool said) { *answer = said; });
    EXPECT_TRUE(m_posted.RunUntil([&] { return answer->has_value(); })) << "no answer";
    return answer->value_or(false);
  }

  std::string m_root;
  test::RecordingAudioLibrary m_library;
  FakeVoiceDevices m_devices{m_library};
  PostedCalls m_posted;
};

// Start-up: a board killed while unchecking may still have left its
// devices; they go. Checked, what is there is kept (never removed first, so
// a chat recording from it keeps it), what is missing made, and the board
// is to open "Tavrik", with the user's microphone mixed in when that is
// stored.
TEST_F(VoiceOutputTest, RestoreRemovesLeftoversOrKeepsTheStoredMicrophone) {
  struct Case {
    const char* virtualMicrophone;
    const char* mix;
    std::vector<std::string> calls;
    bool virtualOutput;
  };
  const std::vector<Case> cases = {
      {"", "", {"Remove"}, false},
      {"0", "1", {"Remove"}, false},
      {"1", "0", {"Ensure"}, true},
      {"1", "1", {"Ensure", "Mix on"}, true},
  };
  for (const Case& c : cases) {
    SetUp();
    Store(Setting::VirtualMicrophone, c.virtualMicrophone);
    Store(Setting::MixMicrophone, c.mix);
    m_devices.calls.clear();
    VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
    EXPECT_EQ(Restore(voice), c.virtualOutput) << c.virtualMicrophone << "/" << c.mix;
    EXPECT_EQ(m_devices.calls, c.calls) << c.virtualMicrophone << "/" << c.mix;
    EXPECT_TRUE(voice.available());
    EXPECT_EQ(voice.serverRate(), 48000) << "the output opens at the server's rate";
  }
}

TEST_F(VoiceOutputTest, WithoutASoundServerNothingIsMadeOrRemoved) {
  Store(Setting::VirtualMicrophone, "1");
  m_devices.available = false;
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  EXPECT_FALSE(Restore(voice));
  EXPECT_FALSE(voice.available());
  EXPECT_EQ(voice.serverRate(), 0);
  EXPECT_TRUE(m_devices.calls.empty());
}

// Checking the box makes the devices, stores the choice and reopens on
// "Tavrik"; unchecking closes the output before the devices go (so their
// going is not taken for a lost device), stores it and reopens the stored
// device.
TEST_F(VoiceOutputTest, CheckingAndUncheckingStoreTheChoiceAndReopen) {
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  Restore(voice);
  std::vector<bool> reopened;
  const auto reopen = [&](bool virtualOutput) { reopened.push_back(virtualOutput); };
  ASSERT_TRUE(SetVirtualMicrophone(voice, true, reopen));
  EXPECT_EQ(Stored(Setting::VirtualMicrophone), "1");
  EXPECT_EQ(reopened, std::vector<bool>{true});

  m_library.calls.clear();
  m_devices.calls.clear();
  ASSERT_TRUE(SetVirtualMicrophone(voice, false, reopen));
  EXPECT_EQ(Stored(Setting::VirtualMicrophone), "0");
  EXPECT_EQ(reopened, (std::vector<bool>{true, false}));
  EXPECT_EQ(m_library.calls, std::vector<std::string>{"Free"});
  EXPECT_EQ(m_devices.calls, std::vector<std::string>{"Remove"});
}

// The box is checked while the server has not answered yet: the call
// returns at once and nothing changes until the server answers; an uncheck
// asked meanwhile is carried out after it, in order, and closes the output
// only once the check's reopen is over.
TEST_F(VoiceOutputTest, AChangeReturnsAtOnceAndIsCarriedOutInOrderWhenTheServerAnswers) {
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  Restore(voice);
  m_devices.calls.clear();
  m_library.calls.clear();
  std::promise<void> server;
  m_devices.answer = server.get_future().share();
  std::vector<std::string> seen;
  const auto reopen = [&](bool virtualOutput) {
    seen.insert(seen.end(), m_library.calls.begin(), m_library.calls.end());
    m_library.calls.clear();
    seen.push_back(virtualOutput ? "reopen Tavrik" : "reopen stored");
  };
  std::optional<bool> checked;
  std::optional<bool> unchecked;
  voice.SetVirtualMicrophone(true, reopen, [&](bool done) { checked = done; });
  EXPECT_TRUE(voice.busy());
  EXPECT_FALSE(m_posted.RunUntil([&] { return checked.has_value(); }, 200ms))
      << "answered before the server did";
  EXPECT_FALSE(voice.virtualMicrophone());
  EXPECT_TRUE(seen.empty());
  EXPECT_NE(Stored(Setting::VirtualMicrophone), "1");

  voice.SetVirtualMicrophone(false, reopen, [&](bool done) { unchecked = done; });
  server.set_value();
  ASSERT_TRUE(m_posted.RunUntil([&] { return unchecked.has_value(); }));
  EXPECT_EQ(checked, std::optional<bool>(true));
  EXPECT_EQ(unchecked, std::optional<bool>(true));
  EXPECT_EQ(seen, (std::vector<std::string>{"reopen Tavrik", "Free", "reopen stored"}));
  EXPECT_EQ(m_devices.calls, (std::vector<std::string>{"Ensure", "Remove"}));
  EXPECT_EQ(Stored(Setting::VirtualMicrophone), "0");
  EXPECT_FALSE(voice.virtualMicrophone());
  EXPECT_FALSE(voice.busy());
}

TEST_F(VoiceOutputTest, AMicrophoneThatCannotBeMadeIsNotStoredNorOpened) {
  m_devices.creatable = false;
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  Restore(voice);
  bool reopened = false;
  EXPECT_FALSE(SetVirtualMicrophone(voice, true, [&](bool) { reopened = true; }));
  EXPECT_FALSE(reopened);
  EXPECT_NE(Stored(Setting::VirtualMicrophone), "1");
}

// The user's microphone is stored at once, but mixed only into a virtual
// microphone that exists.
TEST_F(VoiceOutputTest, MixingWaitsForTheVirtualMicrophone) {
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  Restore(voice);
  m_devices.calls.clear();
  EXPECT_TRUE(SetMixMicrophone(voice, true)) << "stored for later is no failure";
  EXPECT_EQ(Stored(Setting::MixMicrophone), "1");
  EXPECT_TRUE(m_devices.calls.empty());
  ASSERT_TRUE(SetVirtualMicrophone(voice, true));
  EXPECT_EQ(m_devices.calls, (std::vector<std::string>{"Ensure", "Mix on"}));
  EXPECT_TRUE(SetMixMicrophone(voice, false));
  EXPECT_EQ(m_devices.calls.back(), "Mix off");
  EXPECT_EQ(Stored(Setting::MixMicrophone), "0");
}

// After the sound server went: a checked microphone (and its mix) is made
// again once a server answers, until that succeeds; unchecked, nothing is
// made.
TEST_F(VoiceOutputTest, HealMakesTheCheckedDevicesAgainOnceTheServerAnswers) {
  struct Case {
    const char* virtualMicrophone;
    const char* mix;
    bool serverAnswers;
    bool healed;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"0", "1", true, true, {}},
      {"1", "0", false, false, {"Ensure"}},
      {"1", "0", true, true, {"Ensure"}},
      {"1", "1", true, true, {"Ensure", "Mix on"}},
  };
  for (const Case& c : cases) {
    SetUp();
    Store(Setting::VirtualMicrophone, c.virtualMicrophone);
    Store(Setting::MixMicrophone, c.mix);
    m_devices.creatable = true;
    VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
    Restore(voice);
    m_devices.calls.clear();
    m_devices.creatable = c.serverAnswers;
    EXPECT_EQ(Heal(voice), c.healed) << c.virtualMicrophone << c.mix << c.serverAnswers;
    EXPECT_EQ(m_devices.calls, c.calls) << c.virtualMicrophone << c.mix << c.serverAnswers;
  }
}

// A monitor is stored by the device's name, also when it cannot be opened
// now (it is looked for again at the next start); none closes it.
TEST_F(VoiceOutputTest, TheMonitorIsStoredByName) {
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  EXPECT_FALSE(voice.SetMonitor("Gone"));
  EXPECT_EQ(Stored(Setting::MonitorDevice), "Gone");
  EXPECT_TRUE(voice.SetMonitor(""));
  EXPECT_EQ(Stored(Setting::MonitorDevice), "");
  EXPECT_EQ(LoadVoiceOutputSettings(m_root).monitor, "");
}

// A data folder that refuses the write (here 配置.ini is a folder): the
// choice is in effect for the run all the same, and the change says once
// that it was not stored.
TEST_F(VoiceOutputTest, AChoiceTheDataFolderRefusesHoldsForTheRunAndIsToldOnce) {
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  Restore(voice);
  ASSERT_TRUE(test::MakeFolder(m_root + std::string(kConfigFile)));
  EXPECT_FALSE(voice.TakeUnsaved());
  ASSERT_TRUE(SetVirtualMicrophone(voice, true));
  EXPECT_TRUE(voice.virtualMicrophone());
  EXPECT_TRUE(voice.TakeUnsaved());
  EXPECT_FALSE(voice.TakeUnsaved()) << "told once per change";
  EXPECT_TRUE(SetMixMicrophone(voice, true));
  EXPECT_TRUE(voice.mixMicrophone());
  EXPECT_TRUE(voice.TakeUnsaved());
  voice.SetMonitor("");
  EXPECT_TRUE(voice.TakeUnsaved());
}

// Stored, nothing is told.
TEST_F(VoiceOutputTest, AStoredChoiceIsNotToldAsUnsaved) {
  VoiceOutput voice(m_library, m_devices, m_root, m_posted.post());
  Restore(voice);
  ASSERT_TRUE(SetVirtualMicrophone(voice, true));
  ASSERT_TRUE(SetMixMicrophone(voice, true));
  voice.SetMonitor("Headphones");
  EXPECT_FALSE(voice.TakeUnsaved());
}

}  // namespace
}  // namespace tavrik
