#pragma once

#include "audio/audio_library.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

namespace tavrik {

class SoundFileDecoder;
class SpscRing;

// The streams of one open device and the mix that feeds it. Streams are
// decoded ahead by a feeder thread into rings; Mix() runs on the audio thread
// and never blocks, allocates or touches the disk. All other calls come from
// the user-interface thread.
//
// A stream that is stopped while it sounds fades out over kFadeMilliseconds
// in the mix instead of stopping mid-wave. Released during its fade, it
// keeps its place and its ring until the audio thread has mixed the fade's
// last frame and marked it retired; only then may Create() reuse it.
class StreamMixer {
public:
  // The fade-out of a cut sound. Half a cosine over 10 ms makes no step from
  // one sample to the next larger than the wave's own for a full-scale tone
  // of 40 Hz and up; over 5 ms that holds only from about 80 Hz, so a cut
  // bass line would still step. 10 ms is still too short to be heard as a
  // tail: a stop is silent 10 ms into the next period, and a new sound, which
  // starts in the same period as ever, has the old one beneath it for its
  // first 10 ms.
  static constexpr int kFadeMilliseconds = 10;

  // `underruns`, when given, counts the periods in which a playing stream ran
  // dry before its end. `feederStarts`, when given, is called first on the
  // feeder thread (the output's platform raises its priority there).
  StreamMixer(int periodFrames, int outputFrequency, std::function<void(const float*, int)> postMixHook,
              std::atomic<std::uint64_t>* underruns = nullptr, std::function<void()> feederStarts = {});
  ~StreamMixer();

  StreamMixer(const StreamMixer&) = delete;
  StreamMixer& operator=(const StreamMixer&) = delete;

  StreamHandle Create(const std::string& path);
  bool Play(StreamHandle handle, bool restart);
  // Stops a playing stream: it fades out, then rests, and can play again.
  bool Stop(StreamHandle handle);
  // Forgets the handle and closes the file at once; what a stopped stream
  // still has to fade out plays to its end first.
  bool Release(StreamHandle handle);
  bool SetVolume(StreamHandle handle, float volume);
  // The stream's own gain (its slot's loudness and trim), multiplied with
  // the volume; 1 for a new stream.
  bool SetGain(StreamHandle handle, float gain);
  // Started and neither stopped, released nor played to its end.
  bool IsPlaying(StreamHandle handle);
  void ReleaseAll();

  int outputFrequency() const { return m_outputFrequency; }

  // Audio thread: writes `frames` interleaved stereo frames into `out`.
  void Mix(float* out, int frames);

private:
  // kFading: stopped, the fade still in the mix. kFadingReleased: released
  // as well; the audio thread retires it when the fade is over.
  enum State : int { kFree, kReady, kPlaying, kStopped, kEnded, kRetired, kFading, kFadingReleased };
  struct Stream;

  // Audio thread: the fade-out of a stopped stream, one period's part of it.
  void MixFade(Stream& stream, float* out, std::size_t frames);

  Stream* Find(StreamHandle handle);
  Stream* Allocate();
  bool MixReleased(const Stream& stream) const;
  void WaitUntilMixReleased(const Stream& stream) const;
  void Fill(Stream& stream, std::size_t minimumFrames);
  // Decodes one chunk into the ring; false when the file is done or the ring full.
  bool FillChunk(Stream& stream);
  // The interface thread's hold on a stream's decoder: the feeder steps
  // aside for it, and is woken when it is let go, to take up what it left.
  class InterfaceLock {
  public:
    InterfaceLock(StreamMixer& mixer, Stream& stream);
    ~InterfaceLock();
    InterfaceLock(const InterfaceLock&) = delete;
    InterfaceLock& operator=(const InterfaceLock&) = delete;

  private:
    StreamMixer& m_mixer;
    std::unique_lock<std::mutex> m_lock;
  };
  void WakeFeeder();
  void FeedLoop();

  static constexpr std::size_t kStreamCount = 32;

  const int m_periodFrames;
  const int m_outputFrequency;
  const std::size_t m_fadeFrames;
  const std::function<void(const float*, int)> m_postMixHook;
  std::atomic<std::uint64_t>* const m_underruns;
  const std::function<void()> m_feederStarts;
  std::array<std::unique_ptr<Stream>, kStreamCount> m_streams;

  // Odd while Mix() runs; lets the interface thread know when a stream it
  // took out of the mix can no longer be read by the audio thread.
  std::atomic<std::uint64_t> m_mixEpoch{0};

  std::atomic<bool> m_feederWakePending{false};
  std::binary_semaphore m_feederWake{0};
  std::atomic<bool> m_quit{false};
  std::thread m_feeder;
};

}  // namespace tavrik
