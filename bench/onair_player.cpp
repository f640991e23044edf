// A player for ./bench/onair: the board's engine over the SDL driver its
// environment names, at the period given. Reads one command a line from
// standard input: "o" opens the default output device (answered with "ok"
// or "no"), "m TEXT" opens the first device whose name holds TEXT as the
// monitor output (answered the same way), "p" plays the click (and answers with the
// CLOCK_MONOTONIC time in ns just before the play call), "q" ends (answering
// "u" and the periods in which a stream ran dry), "s N" runs the board's
// latency self-test over N clicks as the voice-output window runs it
// (answering "s MEDIAN LOW HIGH PERIOD HEARD", times in ms).
#include "audio/audio_library.h"
#include "audio/latency_self_test.h"
#include "audio/playback_engine.h"
#include "audio/voice_devices.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::cerr << "usage: onair_player FRAMES SERVER_RATE CLICK_FILE\n";
    return 2;
  }
  std::atomic<std::uint64_t> underruns{0};
  tavrik::AudioLibraryOptions options;
  options.periodFrames = std::atoi(argv[1]);
  options.serverPeriodFrames = std::atoi(argv[1]);
  options.serverFrequency = std::atoi(argv[2]);
  options.underruns = &underruns;
  auto library = tavrik::CreateAudioLibrary(options);
  tavrik::PlaybackEngine engine(*library);
  engine.SetVolume(1.0f);
  const std::string click = argv[3];
  std::cout << "ready " << SDL_GetCurrentAudioDriver() << std::endl;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "o") {
      std::cout << (library->Init(tavrik::kDefaultDevice, tavrik::kOutputFrequency) ? "ok" : "no")
                << std::endl;
    } else if (command.rfind("m ", 0) == 0) {
      bool opened = false;
      tavrik::AudioDeviceInfo info;
      for (int device = 1; !opened && library->GetDeviceInfo(device, &info); ++device) {
        if (info.name.find(command.substr(2)) != std::string::npos) {
          opened = library->OpenMonitor(device);
        }
      }
      std::cout << (opened ? "ok" : "no") << std::endl;
    } else if (command == "p") {
      const long long at = Now();
      engine.PlayFile(click);
      std::cout << at << std::endl;
    } else if (command.rfind("s ", 0) == 0) {
      const int clicks = std::atoi(command.c_str() + 2);
      auto ear = tavrik::LatencySelfTest::Listen(std::string(tavrik::kVirtualMicrophoneNode),
                                                 std::string(tavrik::kVirtualMicrophoneName));
      std::vector<double> times;
      int period = 0;
      if (ear != nullptr) {
        const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!ear->Ready() && std::chrono::steady_clock::now() < ready) {
          std::this_thread::sleep_for(tavrik::LatencySelfTest::kGap);
        }
        for (int played = 0; played < clicks; ++played) {
          std::this_thread::sleep_for(tavrik::LatencySelfTest::NextGap());
          ear->Arm();
          engine.PlayFile(ear->click());
          const auto deadline = std::chrono::steady_clock::now() + tavrik::LatencySelfTest::kWaitForClick;
          while (!ear->HeardMs() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          ear->Disarm();
          if (const auto heard = ear->HeardMs()) {
            times.push_back(*heard);
          }
        }
        period = ear->periodFrames();
      }
      const tavrik::LatencyFigures figures = tavrik::SummarizeLatency(times);
      std::cout << "s " << figures.medianMs << " " << figures.lowMs << " " << figures.highMs << " " << period
                << " " << times.size() << std::endl;
    } else if (command == "q") {
      break;
    }
  }
  engine.StopPlayback();
  library->Free();
  std::cout << "u " << underruns.load() << std::endl;
  return 0;
}
