#include "audio/mixer/stream_mixer.h"

#include "audio/mixer/spsc_ring.h"
#include "audio/platform/sndfile/sound_file_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tavrik {

namespace {
constexpr std::size_t kRingFrames = 16384;  // about 0.37 s ahead of the device
constexpr std::size_t kFeedChunkFrames = 1024;
constexpr float kMaximumGain = 64.0f;  // +36 dB
}  // namespace

struct StreamMixer::Stream {
  // Written by the interface thread; read by the audio and feeder threads.
  std::atomic<StreamHandle> handle{0};
  std::atomic<int> state{kFree};
  std::atomic<float> volume{1.0f};
  std::atomic<float> gain{1.0f};
  // Mix epoch seen when the stream left the mix; see MixReleased().
  std::atomic<std::uint64_t> retiredAt{0};
  // Audio thread only.
  float appliedGain = 1.0f;
  bool gainPrimed = false;
  // The fade-out under way: its gain and length, fixed when it starts, and
  // how far it has come.
  bool fading = false;
  float fadeGain = 0.0f;
  std::size_t fadeLength = 0;
  std::size_t fadeDone = 0;
  // Total frames the mix has taken, to tell a fresh stream from a used one.
  std::atomic<std::uint64_t> framesMixed{0};
  std::atomic<bool> decoded{false};  // the decoder reached the end, all in the ring

  // Guards decoder and scratch between the feeder and the interface thread.
  // The feeder takes it for one chunk at a time and lets go between chunks
  // while the interface thread waits for it.
  std::mutex feedLock;
  std::atomic<bool> interfaceWaiting{false};
  std::unique_ptr<SoundFileDecoder> decoder;
  std::vector<float> scratch;
  std::unique_ptr<SpscRing> ring;
};

StreamMixer::StreamMixer(int periodFrames, int outputFrequency,
                         std::function<void(const float*, int)> postMixHook,
                         std::atomic<std::uint64_t>* underruns, std::function<void()> feederStarts)
    : m_periodFrames(periodFrames),
      m_outputFrequency(outputFrequency),
      m_fadeFrames(static_cast<std::size_t>(outputFrequency) * kFadeMilliseconds / 1000),
      m_postMixHook(std::move(postMixHook)),
      m_underruns(underruns),
      m_feederStarts(std::move(feederStarts)) {
  for (auto& stream : m_streams) {
    stream = std::make_unique<Stream>();
  }
  m_feeder = std::thread([this] { FeedLoop(); });
}

StreamMixer::~StreamMixer() {
  m_quit.store(true);
  // Through WakeFeeder, so the binary semaphore is never released past 1.
  WakeFeeder();
  m_feeder.join();
}

StreamMixer::Stream* StreamMixer::Find(StreamHandle handle) {
  if (handle == 0) {
    return nullptr;
  }
  for (auto& stream : m_streams) {
    if (stream->handle.load(std::memory_order_relaxed) == handle) {
      return stream.get();
    }
  }
  return nullptr;
}

StreamMixer::InterfaceLock::InterfaceLock(StreamMixer& mixer, Stream& stream) : m_mixer(mixer) {
  // The feeder sees the flag after its chunk and steps aside, so the wait
  // here is one chunk of decoding at most, however much it has left to do.
  stream.interfaceWaiting.store(true);
  m_lock = std::unique_lock(stream.feedLock);
  stream.interfaceWaiting.store(false);
}

StreamMixer::InterfaceLock::~InterfaceLock() {
  m_lock.unlock();
  // A feeder that found the stream held went back to sleep rather than try
  // again and again: it is woken now, and takes up the stream where it left it.
  m_mixer.WakeFeeder();
}

bool StreamMixer::MixReleased(const Stream& stream) const {
  // The stream left the mix at epoch e. If e was even, no Mix() pass was
  // running and every later pass sees the new state; if odd, the pass that
  // was running must have finished.
  const std::uint64_t retired = stream.retiredAt.load();
  return retired % 2 == 0 || m_mixEpoch.load() > retired;
}

void StreamMixer::WaitUntilMixReleased(const Stream& stream) const {
  // A mix pass lasts microseconds; this waits for at most one of them.
  while (!MixReleased(stream)) {
    std::this_thread::yield();
  }
}

StreamMixer::Stream* StreamMixer::Allocate() {
  for (auto& stream : m_streams) {
    const int state = stream->state.load();
    if (state == kFree || (state == kRetired && MixReleased(*stream))) {
      return stream.get();
    }
  }
  return nullptr;
}

void StreamMixer::Fill(Stream& stream, std::size_t minimumFrames) {
  // Caller holds feedLock.
  std::size_t filled = 0;
  while (stream.decoder != nullptr && !stream.decoder->AtEnd()) {
    const std::size_t room = stream.ring->FreeFrames();
    if (room == 0 || (room < kFeedChunkFrames && filled >= minimumFrames)) {
      break;
    }
    const std::size_t want =
        std::min({room, kFeedChunkFrames, minimumFrames > 0 ? minimumFrames - filled : kFeedChunkFrames});
    const std::size_t got = stream.decoder->Read(stream.scratch.data(), want);
    stream.ring->Write(stream.scratch.data(), got);
    filled += got;
    if (minimumFrames > 0 && filled >= minimumFrames) {
      break;
    }
  }
  if (stream.decoder == nullptr || stream.decoder->AtEnd()) {
    stream.decoded.store(true);
  }
}

bool StreamMixer::FillChunk(Stream& stream) {
  // Caller holds feedLock.
  if (stream.decoder == nullptr || stream.decoder->AtEnd()) {
    stream.decoded.store(true);
    return false;
  }
  const std::size_t room = stream.ring->FreeFrames();
  if (room < kFeedChunkFrames) {
    return false;  // full enough; the mix wakes the feeder as it drains
  }
  const std::size_t got = stream.decoder->Read(stream.scratch.data(), kFeedChunkFrames);
  stream.ring->Write(stream.scratch.data(), got);
  if (stream.decoder->AtEnd()) {
    stream.decoded.store(true);
    return false;
  }
  return true;
}

StreamHandle StreamMixer::Create(const std::string& path) {
  Stream* stream = Allocate();
  if (stream == nullptr) {
    return 0;
  }
  auto decoder = SoundFileDecoder::Open(path, m_outputFrequency);
  if (decoder == nullptr) {
    return 0;
  }
  {
    const InterfaceLock lock(*this, *stream);
    if (stream->ring == nullptr) {
      stream->ring = std::make_unique<SpscRing>(kRingFrames);
      stream->scratch.resize(kFeedChunkFrames * 2);
    }
    stream->ring->Reset();
    stream->decoder = std::move(decoder);
    stream->decoded.store(false);
    stream->framesMixed.store(0);
    stream->volume.store(1.0f);
    // Out of the mix, the audio thread's own fields are ours until the state
    // below is stored.
    stream->fading = false;
    stream->gain.store(1.0f);
    // Decode the first periods here, so the very next device period can
    // already play the file; the feeder does the rest.
    Fill(*stream, static_cast<std::size_t>(m_periodFrames) * 2);
  }
  // One counter for the whole run, across device changes: a handle that a
  // caller still holds from an earlier device never names a new stream.
  static std::atomic<StreamHandle> lastHandle{0};
  StreamHandle handle = ++lastHandle;
  if (handle == 0) {
    handle = ++lastHandle;
  }
  stream->handle.store(handle);
  stream->state.store(kReady);
  WakeFeeder();
  return handle;
}

bool StreamMixer::Play(StreamHandle handle, bool restart) {
  Stream* stream = Find(handle);
  if (stream == nullptr) {
    return false;
  }
  const bool used = stream->framesMixed.load() > 0 || stream->state.load() == kEnded;
  if (restart && used) {
    // Take it out of the mix, wait for the audio thread to let go of the
    // ring, then start over from the first frame.
    stream->state.store(kStopped);
    stream->retiredAt.store(m_mixEpoch.load());
    WaitUntilMixReleased(*stream);
    stream->fading = false;  // a fade this cut short; see Create()
    const InterfaceLock lock(*this, *stream);
    stream->ring->Reset();
    stream->framesMixed.store(0);
    stream->decoded.store(false);
    if (stream->decoder != nullptr && stream->decoder->Rewind()) {
      Fill(*stream, static_cast<std::size_t>(m_periodFrames) * 2);
    } else {
      stream->decoded.store(true);
    }
  }
  if (stream->state.load() == kEnded && !restart) {
    return true;  // nothing left to play
  }
  stream->state.store(kPlaying);
  WakeFeeder();
  return true;
}

bool StreamMixer::Stop(StreamHandle handle) {
  Stream* stream = Find(handle);
  if (stream == nullptr) {
    return false;
  }
  // The audio thread fades it out, then rests it (MixFade).
  int state = kPlaying;
  stream->state.compare_exchange_strong(state, kFading);
  return true;
}

bool StreamMixer::IsPlaying(StreamHandle handle) {
  const Stream* stream = Find(handle);
  return stream != nullptr && stream->state.load() == kPlaying;
}

bool StreamMixer::Release(StreamHandle handle) {
  Stream* stream = Find(handle);
  if (stream == nullptr) {
    return false;
  }
  stream->handle.store(0);
  // A stream that fades out still has its ring read by the audio thread; it
  // is the audio thread that retires it, when the fade is over. Any other
  // leaves the mix now.
  int fading = kFading;
  if (!stream->state.compare_exchange_strong(fading, kFadingReleased)) {
    stream->state.store(kRetired);
    stream->retiredAt.store(m_mixEpoch.load());
  }
  // The mix never touches the decoder: the file closes now, fade or not.
  const InterfaceLock lock(*this, *stream);
  stream->decoder.reset();  // closes the file now; the ring is kept for reuse
  return true;
}

bool StreamMixer::SetVolume(StreamHandle handle, float volume) {
  Stream* stream = Find(handle);
  if (stream == nullptr) {
    return false;
  }
  stream->volume.store(volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f);  // NaN counts as 0
  return true;
}

bool StreamMixer::SetGain(StreamHandle handle, float gain) {
  Stream* stream = Find(handle);
  if (stream == nullptr) {
    return false;
  }
  stream->gain.store(gain >= 0.0f ? std::min(gain, kMaximumGain) : 0.0f);  // NaN counts as 0
  return true;
}

void StreamMixer::ReleaseAll() {
  for (auto& stream : m_streams) {
    const StreamHandle handle = stream->handle.load();
    if (handle != 0) {
      Release(handle);
    }
  }
}

void StreamMixer::Mix(float* out, int frames) {
  m_mixEpoch.fetch_add(1);  // odd: a pass is running
  const std::size_t count = static_cast<std::size_t>(frames);
  std::memset(out, 0, count * 2 * sizeof(float));
  bool needsFeeding = false;
  for (auto& slot : m_streams) {
    Stream& stream = *slot;
    const int state = stream.state.load();
    if (state == kFading || state == kFadingReleased) {
      MixFade(stream, out, count);
      continue;
    }
    if (state != kPlaying) {
      continue;
    }
    stream.fading = false;  // playing again: a later stop fades afresh
    // Read before taking frames: once the feeder has flagged the end, every
    // frame it wrote is already visible in the ring.
    const bool decodedBefore = stream.decoded.load();
    const float target =
        stream.volume.load(std::memory_order_relaxed) * stream.gain.load(std::memory_order_relaxed);
    if (!stream.gainPrimed || stream.framesMixed.load(std::memory_order_relaxed) == 0) {
      stream.appliedGain = target;
      stream.gainPrimed = true;
    }
    const std::size_t mixed = stream.ring->MixInto(out, count, stream.appliedGain, target, count);
    stream.appliedGain = target;
    stream.framesMixed.fetch_add(mixed, std::memory_order_relaxed);
    if (mixed < count && decodedBefore) {
      int playing = kPlaying;
      stream.state.compare_exchange_strong(playing, kEnded);
    } else if (!decodedBefore) {
      needsFeeding = true;
      // Short of frames while the file goes on: a gap is heard. (A file that
      // ended just now has its last frames in the ring or none left.)
      if (mixed < count && m_underruns != nullptr &&
          !(stream.decoded.load() && stream.ring->ReadableFrames() == 0)) {
        m_underruns->fetch_add(1, std::memory_order_relaxed);
      }
    }
  }
  if (m_postMixHook) {
    m_postMixHook(out, frames);
  }
  m_mixEpoch.fetch_add(1);  // even: the pass is over
  if (needsFeeding) {
    WakeFeeder();
  }
}

void StreamMixer::MixFade(Stream& stream, float* out, std::size_t frames) {
  if (!stream.fading) {
    // The fade takes what the ring holds, up to its full length: the feeder
    // no longer fills a stopped stream. (A stream stopped within a few ms of
    // its start may have less, and then fades faster.) One that has not
    // sounded yet has nothing to fade.
    stream.fading = true;
    stream.fadeGain = stream.appliedGain;
    stream.fadeDone = 0;
    stream.fadeLength = stream.framesMixed.load(std::memory_order_relaxed) == 0
                            ? 0
                            : std::min(m_fadeFrames, stream.ring->ReadableFrames());
  }
  const std::size_t left = stream.fadeLength - stream.fadeDone;
  const std::size_t wanted = std::min(frames, left);
  const std::size_t mixed = wanted == 0 ? 0
                                        : stream.ring->MixFadingOut(out, wanted, stream.fadeGain,
                                                                    stream.fadeDone, stream.fadeLength);
  stream.fadeDone += mixed;
  // Where the fade has brought the gain: a play that takes the stop back
  // ramps up from there.
  stream.appliedGain = stream.fadeDone >= stream.fadeLength
                           ? 0.0f
                           : stream.fadeGain * FadeOutCurve(stream.fadeDone, stream.fadeLength);
  if (mixed == left || mixed < wanted) {
    // Over, or the ring ran out: the stream rests as stopped, or, released
    // meanwhile, is retired, and Create() may take its place once this pass
    // is over.
    stream.fading = false;
    int fading = kFading;
    if (!stream.state.compare_exchange_strong(fading, kStopped) && fading == kFadingReleased) {
      stream.retiredAt.store(m_mixEpoch.load());
      stream.state.store(kRetired);
    }
  }
}

void StreamMixer::WakeFeeder() {
  if (!m_feederWakePending.exchange(true)) {
    m_feederWake.release();
  }
}

void StreamMixer::FeedLoop() {
  if (m_feederStarts) {
    m_feederStarts();
  }
  while (true) {
    m_feederWake.acquire();
    m_feederWakePending.store(false);
    if (m_quit.load()) {
      return;
    }
    for (auto& slot : m_streams) {
      Stream& stream = *slot;
      // One chunk per turn of the lock, so the interface thread never waits
      // behind a whole top-up of a file that is costly to decode.
      while (true) {
        const int state = stream.state.load();
        if ((state != kReady && state != kPlaying) || stream.decoded.load()) {
          break;
        }
        std::unique_lock lock(stream.feedLock, std::try_to_lock);
        if (!lock.owns_lock()) {
          break;  // the interface thread has it, and wakes the feeder when it lets go
        }
        const int current = stream.state.load();
        if ((current != kReady && current != kPlaying) || !FillChunk(stream)) {
          break;
        }
        lock.unlock();
        if (stream.interfaceWaiting.load()) {
          break;  // it has the stream next, and wakes the feeder when it lets go
        }
      }
    }
  }
}

}  // namespace tavrik
