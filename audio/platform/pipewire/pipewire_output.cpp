// The board's own node in the PipeWire graph. It keeps a connection of its
// own to the server, follows the graph's nodes, ports and default sink
// through the registry, and links its two ports to the chosen sink itself:
// the session manager leaves a node without a media class alone, so nothing
// else links it anywhere. Every link is the board's and goes when the board's
// connection does, a crash included.
//
// While nothing has played for a few seconds the node lets go of its links:
// it no longer keeps the graph running at its short period, so the sink and
// the whole graph can rest (or run at the period of whoever else plays). The
// next press asks for the same links again, without waiting for them.
#include "audio/platform/pipewire/pipewire_output.h"

#include "audio/mixer/stream_mixer.h"
#include "audio/voice_devices.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace tavrik {

namespace {

std::atomic<bool> g_rateMismatch{false};

constexpr auto kOpenTimeout = std::chrono::seconds(2);
// How long the node holds the graph after the last sound, and how often the
// loop thread looks (only while the node is linked).
constexpr std::int64_t kIdleAfterNs = 3'000'000'000;
constexpr std::int64_t kIdleLookNs = 1'000'000'000;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The value of "name" in the default sink's metadata: {"name":"alsa_output..."}.
std::string NameInJson(const char* json) {
  if (json == nullptr) {
    return {};
  }
  const char* key = std::strstr(json, "\"name\"");
  if (key == nullptr) {
    return {};
  }
  const char* open = std::strchr(key + 6, '"');
  if (open == nullptr) {
    return {};
  }
  std::string value;
  for (const char* c = open + 1; *c != '\0' && *c != '"'; ++c) {
    if (*c == '\\' && c[1] != '\0') {
      ++c;
    }
    value.push_back(*c);
  }
  return value;
}

std::string Property(const spa_dict* props, const char* key) {
  const char* value = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
  return value != nullptr ? value : "";
}

class PipeWireOutput final : public MixOutput {
public:
  PipeWireOutput(std::string name, int periodFrames, StreamMixer& mixer)
      : m_name(std::move(name)),
        m_periodFrames(periodFrames),
        m_frequency(mixer.outputFrequency()),
        m_mixer(mixer),
        m_interleaved(static_cast<std::size_t>(periodFrames) * 2) {}

  ~PipeWireOutput() override { Close(); }

  PipeWireOutput(const PipeWireOutput&) = delete;
  PipeWireOutput& operator=(const PipeWireOutput&) = delete;

  bool Open(std::string* error);
  // Open found the server with no sink there to play on.
  bool NoSink() const { return m_noSink; }

  bool Lost() const override { return m_lost.load() || m_wrongRate.load() || m_defaultMoved.load(); }
  bool ServerGone() const override { return m_serverGone.load(); }
  bool OnlyUnlinked() const override {
    return m_linkGone.load() && !m_sinkGone.load() && !m_serverGone.load() && !m_wrongRate.load() &&
           !m_defaultMoved.load();
  }
  const std::string& name() const override { return m_name; }
  int frequency() const override { return m_frequency; }
  int periodFrames() const override { return m_periodFrames; }
  std::string way() const override { return "the board's own PipeWire node, linked to " + m_sinkName; }
  void Wake() override;

  // Loop thread.
  static void OnGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                       std::uint32_t version, const spa_dict* props);
  static void OnGlobalRemove(void* data, std::uint32_t id);
  static void OnDone(void* data, std::uint32_t id, int seq);
  static void OnError(void* data, std::uint32_t id, int seq, int res, const char* message);
  static int OnMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type,
                                const char* value);
  static void OnStateChanged(void* data, pw_filter_state old, pw_filter_state state, const char* error);
  static void OnIdleLook(void* data, std::uint64_t expirations);
  static void OnReaderInfo(void* data, const pw_node_info* info);
  // The graph's real-time thread.
  static void OnProcess(void* data, spa_io_position* position);

private:
  struct Node {
    std::string name;
    std::string description;
    std::string mediaClass;
    // Known only for the nodes linked to what the board plays (the
    // registry does not tell it): see Reader.
    bool passive = false;  // follows the graph, never keeps it running
    bool known = false;
  };
  // A node linked to the sink's monitor or to the board's microphone, bound
  // to learn from its properties whether it is passive.
  struct Reader {
    PipeWireOutput* self = nullptr;
    std::uint32_t id = SPA_ID_INVALID;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
  };
  struct GraphLink {
    std::uint32_t outputNode;
    std::uint32_t inputNode;
  };
  struct Port {
    std::uint32_t node = SPA_ID_INVALID;
    bool input = false;
    std::string channel;
  };

  bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) {
      *error = why;
    }
    return false;
  }

  void Close();
  // Waits, with the loop locked, until the server has answered everything
  // asked so far; false when it did not within the open's time.
  bool RoundTrip();
  std::uint32_t FindSink() const;
  bool Link(std::uint32_t sink, std::string* error);
  struct LinkEnds {
    std::uint32_t outputNode;
    std::uint32_t outputPort;
    std::uint32_t inputNode;
    std::uint32_t inputPort;
  };
  // With the loop locked: asks the server for a link of the board's; null
  // when the request cannot be made.
  pw_proxy* CreateLink(const LinkEnds& ends);
  // With the loop locked: the idle look every kIdleLookNs, or none.
  void LookForIdle(bool on);
  // With the loop locked: asks for the board's links again, without
  // waiting for the server.
  void Relink();
  // Loop thread: someone records what the board plays, and so keeps its
  // graph running anyway: a client (not a passive one) linked to the monitor
  // of the sink the board plays into, or, when that is the board's own
  // output, to the board's microphone made from it.
  bool SomeoneRecords() const;
  // Loop thread, or the opening thread with the loop locked: binds the node
  // at the input of `link` when the link comes out of what the board plays,
  // to learn whether it is passive (OnReaderInfo).
  void ReadRecorder(const GraphLink& link);

  const std::string m_name;
  const int m_periodFrames;
  const int m_frequency;
  StreamMixer& m_mixer;
  std::vector<float> m_interleaved;
  std::string m_sinkName;

  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  spa_hook m_coreListener{};
  pw_registry* m_registry = nullptr;
  spa_hook m_registryListener{};
  pw_metadata* m_metadata = nullptr;
  spa_hook m_metadataListener{};
  pw_filter* m_filter = nullptr;
  spa_hook m_filterListener{};
  void* m_left = nullptr;
  void* m_right = nullptr;
  std::vector<pw_proxy*> m_links;
  std::vector<std::uint32_t> m_linkIds;  // their ids in the graph, once made
  std::vector<LinkEnds> m_linkEnds;      // what they join, to make them again after a rest

  // Loop thread, or the opening thread with the loop locked.
  std::map<std::uint32_t, Node> m_nodes;
  std::map<std::uint32_t, Port> m_ports;
  std::map<std::uint32_t, GraphLink> m_graphLinks;  // every link in the graph
  std::map<std::uint32_t, std::unique_ptr<Reader>> m_readers;
  std::string m_defaultSink;  // node.name
  bool m_noSink = false;
  int m_pendingSeq = -1;
  bool m_done = false;
  int m_linkErrors = 0;
  std::string m_serverError;
  spa_source* m_idleLook = nullptr;
  bool m_idle = false;         // unlinked while nothing plays
  std::int64_t m_wokenAt = 0;  // the last press, CLOCK_MONOTONIC ns
  // The graph cycle in which a sound was last in the mix; written by the
  // real-time thread.
  std::atomic<std::int64_t> m_soundAt{0};

  std::atomic<std::uint32_t> m_sink{SPA_ID_INVALID};
  std::atomic<bool> m_lost{false};
  std::atomic<bool> m_serverGone{false};
  std::atomic<bool> m_sinkGone{false};
  std::atomic<bool> m_linkGone{false};
  std::atomic<bool> m_wrongRate{false};
  // Opened on the default sink, and the server's default is another sink
  // now: the board opens the output again, on the new default.
  std::atomic<bool> m_defaultMoved{false};
};

// The events each object of the server tells this output about, named in
// the order of their structures.
const pw_core_events kCoreEvents = {
    .version = PW_VERSION_CORE_EVENTS, .done = &PipeWireOutput::OnDone, .error = &PipeWireOutput::OnError};
const pw_registry_events kRegistryEvents = {.version = PW_VERSION_REGISTRY_EVENTS,
                                            .global = &PipeWireOutput::OnGlobal,
                                            .global_remove = &PipeWireOutput::OnGlobalRemove};
const pw_metadata_events kMetadataEvents = {.version = PW_VERSION_METADATA_EVENTS,
                                            .property = &PipeWireOutput::OnMetadataProperty};
const pw_node_events kReaderEvents = {.version = PW_VERSION_NODE_EVENTS,
                                      .info = &PipeWireOutput::OnReaderInfo};
const pw_filter_events kFilterEvents = {.version = PW_VERSION_FILTER_EVENTS,
                                        .state_changed = &PipeWireOutput::OnStateChanged,
                                        .process = &PipeWireOutput::OnProcess};

bool PipeWireOutput::Open(std::string* error) {
  pw_init(nullptr, nullptr);
  m_loop = pw_thread_loop_new("tavrik-output", nullptr);
  if (m_loop == nullptr) {
    return Fail(error, "no PipeWire loop");
  }
  // client-rt.conf: the graph's thread in this process runs at real-time
  // priority where the system allows it.
  m_context = pw_context_new(
      pw_thread_loop_get_loop(m_loop),
      pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", PW_KEY_APP_NAME, "Tavrik", nullptr), 0);
  if (m_context == nullptr || pw_thread_loop_start(m_loop) != 0) {
    return Fail(error, "no PipeWire context");
  }
  pw_thread_loop_lock(m_loop);
  struct Unlock {
    pw_thread_loop* loop;
    ~Unlock() { pw_thread_loop_unlock(loop); }
  } unlock{m_loop};

  m_core = pw_context_connect(m_context, nullptr, 0);
  if (m_core == nullptr) {
    return Fail(error, std::string("no PipeWire server: ") + std::strerror(errno));
  }
  pw_core_add_listener(m_core, &m_coreListener, &kCoreEvents, this);
  m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
  pw_registry_add_listener(m_registry, &m_registryListener, &kRegistryEvents, this);

  // The graph runs at the smallest period its nodes ask for.
  const std::string latency = std::to_string(m_periodFrames) + "/" + std::to_string(m_frequency);
  m_filter = pw_filter_new(m_core, "Tavrik",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_NODE_NAME, "tavrik_player", PW_KEY_NODE_DESCRIPTION,
                                             "Tavrik", PW_KEY_NODE_LATENCY, latency.c_str(), nullptr));
  if (m_filter == nullptr) {
    return Fail(error, "no PipeWire node");
  }
  pw_filter_add_listener(m_filter, &m_filterListener, &kFilterEvents, this);
  const auto addPort = [this](const char* name, const char* channel) {
    return pw_filter_add_port(
        m_filter, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
        pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, name,
                          PW_KEY_AUDIO_CHANNEL, channel, nullptr),
        nullptr, 0);
  };
  m_left = addPort("output_FL", "FL");
  m_right = addPort("output_FR", "FR");
  if (m_left == nullptr || m_right == nullptr ||
      pw_filter_connect(m_filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
    return Fail(error, "the board's PipeWire node could not be made");
  }

  // The first answer brings the graph's objects; the second the default
  // sink, from the metadata bound on the way.
  if (!RoundTrip() || !RoundTrip()) {
    return Fail(error,
                "the PipeWire server did not answer" + (m_serverError.empty() ? "" : ": " + m_serverError));
  }
  const std::uint32_t sink = FindSink();
  if (sink == SPA_ID_INVALID) {
    m_noSink = true;
    return Fail(error, m_name.empty() ? "the PipeWire server names no default sink ('" + m_defaultSink + "')"
                                      : "PipeWire lists no sink '" + m_name + "'");
  }
  m_sinkName = m_nodes[sink].name;
  if (!Link(sink, error)) {
    return false;
  }
  m_sink.store(sink);
  // Those who record it already (a chat that outlived a board before).
  for (const auto& [id, link] : m_graphLinks) {
    ReadRecorder(link);
  }
  m_wokenAt = MonotonicNs();
  m_idleLook = pw_loop_add_timer(pw_thread_loop_get_loop(m_loop), &PipeWireOutput::OnIdleLook, this);
  LookForIdle(true);
  return true;
}

void PipeWireOutput::LookForIdle(bool on) {
  if (m_idleLook == nullptr) {
    return;
  }
  timespec every{};
  every.tv_sec = kIdleLookNs / 1'000'000'000;
  every.tv_nsec = kIdleLookNs % 1'000'000'000;
  pw_loop_update_timer(pw_thread_loop_get_loop(m_loop), m_idleLook, on ? &every : nullptr,
                       on ? &every : nullptr, false);
}

void PipeWireOutput::OnIdleLook(void* data, std::uint64_t) {
  auto* self = static_cast<PipeWireOutput*>(data);
  if (self->m_idle) {
    return;
  }
  // Links made again on a press are known by their ids once the server has
  // bound them.
  if (self->m_linkIds.empty()) {
    for (pw_proxy* link : self->m_links) {
      const std::uint32_t id = pw_proxy_get_bound_id(link);
      if (id != SPA_ID_INVALID) {
        self->m_linkIds.push_back(id);
      }
    }
  }
  const std::int64_t last = std::max(self->m_soundAt.load(), self->m_wokenAt);
  if (MonotonicNs() - last < kIdleAfterNs) {
    return;
  }
  // A chat that records the microphone keeps the graph running at the
  // period it asks for (pw-record's and parec's defaults both give the
  // graph's longest, 2048 frames, 43 ms at 48 kHz); unlinked, the board's
  // next press waits for such a cycle to end before the graph takes the
  // board's period (measured: 55 ms instead of 9). Linked, the graph runs at
  // the board's.
  if (self->SomeoneRecords()) {
    return;
  }
  // Runs on the loop thread with the loop locked, as Wake does: a press
  // either comes before this (and is seen in m_wokenAt) or links the node
  // again after it. Unlinked, the node is in no graph, and a graph with
  // nothing else to play rests. (Setting the node inactive would keep its
  // links, but PipeWire 0.3's filters ignore it.) The ids go first, so the
  // removals are not taken for a patchbay's.
  self->m_linkIds.clear();
  for (pw_proxy* link : self->m_links) {
    pw_proxy_destroy(link);
  }
  self->m_links.clear();
  self->m_idle = true;
  self->LookForIdle(false);
}

void PipeWireOutput::Wake() {
  pw_thread_loop_lock(m_loop);
  m_wokenAt = MonotonicNs();
  Relink();
  pw_thread_loop_unlock(m_loop);
}

void PipeWireOutput::Relink() {
  if (!m_idle) {
    return;
  }
  // Asked for without waiting: the server makes them in the order asked,
  // before the graph's next cycle.
  for (const LinkEnds& ends : m_linkEnds) {
    if (pw_proxy* link = CreateLink(ends)) {
      m_links.push_back(link);
    }
  }
  m_idle = false;
  LookForIdle(true);
}

bool PipeWireOutput::SomeoneRecords() const {
  const std::uint32_t sink = m_sink.load();
  const std::uint32_t own = m_filter != nullptr ? pw_filter_get_node_id(m_filter) : SPA_ID_INVALID;
  const bool ownOutput = m_sinkName == kVirtualOutputNode;
  for (const auto& [id, link] : m_graphLinks) {
    if (link.outputNode == own) {
      continue;
    }
    const auto from = m_nodes.find(link.outputNode);
    const auto to = m_nodes.find(link.inputNode);
    if (from == m_nodes.end() || to == m_nodes.end() || !to->second.known || to->second.passive) {
      continue;
    }
    if (link.outputNode == sink || (ownOutput && from->second.name == kVirtualMicrophoneNode)) {
      return true;
    }
  }
  return false;
}

bool PipeWireOutput::RoundTrip() {
  const auto deadline = std::chrono::steady_clock::now() + kOpenTimeout;
  m_done = false;
  m_pendingSeq = pw_core_sync(m_core, PW_ID_CORE, m_pendingSeq);
  while (!m_done) {
    if (m_lost.load() || std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    pw_thread_loop_timed_wait(m_loop, 1);
  }
  return true;
}

std::uint32_t PipeWireOutput::FindSink() const {
  const auto isSink = [](const Node& node) {
    return node.mediaClass == "Audio/Sink" || node.mediaClass == "Audio/Duplex";
  };
  const std::string& wanted = m_name.empty() ? m_defaultSink : m_name;
  if (wanted.empty()) {
    return SPA_ID_INVALID;
  }
  // SDL lists a sink by its description; the default is named by node name.
  for (const bool byDescription : {!m_name.empty(), false}) {
    for (const auto& [id, node] : m_nodes) {
      if (isSink(node) && (byDescription ? node.description : node.name) == wanted) {
        return id;
      }
    }
  }
  return SPA_ID_INVALID;
}

bool PipeWireOutput::Link(std::uint32_t sink, std::string* error) {
  const auto deadline = std::chrono::steady_clock::now() + kOpenTimeout;
  std::uint32_t own = SPA_ID_INVALID;
  std::vector<std::pair<std::uint32_t, std::string>> outputs;
  std::vector<std::pair<std::uint32_t, std::string>> inputs;
  // The board's node and its ports reach the registry a moment after it is
  // made.
  while (true) {
    own = pw_filter_get_node_id(m_filter);
    outputs.clear();
    inputs.clear();
    for (const auto& [id, port] : m_ports) {
      if (own != SPA_ID_INVALID && port.node == own && !port.input) {
        outputs.emplace_back(id, port.channel);
      } else if (port.node == sink && port.input) {
        inputs.emplace_back(id, port.channel);
      }
    }
    if (outputs.size() >= 2 && !inputs.empty()) {
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline || !RoundTrip()) {
      return Fail(error, inputs.empty() ? "the sink '" + m_sinkName + "' has no ports to play into"
                                        : "the board's PipeWire node did not show");
    }
  }
  std::sort(outputs.begin(), outputs.end(),
            [](const auto& a, const auto& b) { return a.second == "FL" && b.second != "FL"; });
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // The sink's port of the same channel; a mono sink takes the left; any
    // other takes them in order.
    auto target = std::find_if(inputs.begin(), inputs.end(),
                               [&](const auto& input) { return input.second == outputs[i].second; });
    if (target == inputs.end()) {
      const auto mono = std::find_if(inputs.begin(), inputs.end(),
                                     [](const auto& input) { return input.second == "MONO"; });
      if (mono != inputs.end()) {
        if (i > 0) {
          continue;
        }
        target = mono;
      } else if (i < inputs.size()) {
        target = inputs.begin() + static_cast<std::ptrdiff_t>(i);
      } else {
        continue;
      }
    }
    m_linkEnds.push_back({own, outputs[i].first, sink, target->first});
    pw_proxy* link = CreateLink(m_linkEnds.back());
    if (link == nullptr) {
      return Fail(error, "no link could be made to '" + m_sinkName + "'");
    }
    m_links.push_back(link);
  }
  if (m_links.empty() || !RoundTrip() || m_linkErrors > 0) {
    return Fail(error, "the board's node could not be linked to '" + m_sinkName + "'" +
                           (m_serverError.empty() ? "" : ": " + m_serverError));
  }
  // A link another program removes (a patchbay) leaves the board unheard:
  // it counts as a lost output, which the board opens again.
  for (pw_proxy* link : m_links) {
    m_linkIds.push_back(pw_proxy_get_bound_id(link));
  }
  return true;
}

pw_proxy* PipeWireOutput::CreateLink(const LinkEnds& ends) {
  const std::string outputNode = std::to_string(ends.outputNode);
  const std::string outputPort = std::to_string(ends.outputPort);
  const std::string inputNode = std::to_string(ends.inputNode);
  const std::string inputPort = std::to_string(ends.inputPort);
  pw_properties* props =
      pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, outputNode.c_str(), PW_KEY_LINK_OUTPUT_PORT,
                        outputPort.c_str(), PW_KEY_LINK_INPUT_NODE, inputNode.c_str(), PW_KEY_LINK_INPUT_PORT,
                        inputPort.c_str(), PW_KEY_OBJECT_LINGER, "false", nullptr);
  auto* link = static_cast<pw_proxy*>(pw_core_create_object(m_core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                            PW_VERSION_LINK, &props->dict, 0));
  pw_properties_free(props);
  return link;
}

void PipeWireOutput::Close() {
  if (m_loop == nullptr) {
    return;
  }
  pw_thread_loop_lock(m_loop);
  if (m_idleLook != nullptr) {
    pw_loop_destroy_source(pw_thread_loop_get_loop(m_loop), m_idleLook);
    m_idleLook = nullptr;
  }
  if (m_filter != nullptr) {
    // Takes the node out of the graph: no process call comes after this.
    pw_filter_disconnect(m_filter);
  }
  for (pw_proxy* link : m_links) {
    pw_proxy_destroy(link);
  }
  m_links.clear();
  if (m_filter != nullptr) {
    spa_hook_remove(&m_filterListener);
    pw_filter_destroy(m_filter);
    m_filter = nullptr;
  }
  for (auto& [id, reader] : m_readers) {
    spa_hook_remove(&reader->listener);
    pw_proxy_destroy(reader->proxy);
  }
  m_readers.clear();
  if (m_metadata != nullptr) {
    spa_hook_remove(&m_metadataListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_metadata));
    m_metadata = nullptr;
  }
  if (m_registry != nullptr) {
    spa_hook_remove(&m_registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
    m_registry = nullptr;
  }
  if (m_core != nullptr) {
    spa_hook_remove(&m_coreListener);
    pw_core_disconnect(m_core);
    m_core = nullptr;
  }
  pw_thread_loop_unlock(m_loop);
  pw_thread_loop_stop(m_loop);
  if (m_context != nullptr) {
    pw_context_destroy(m_context);
    m_context = nullptr;
  }
  pw_thread_loop_destroy(m_loop);
  m_loop = nullptr;
}

void PipeWireOutput::OnGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                              const spa_dict* props) {
  auto* self = static_cast<PipeWireOutput*>(data);
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    self->m_nodes[id] = Node{Property(props, PW_KEY_NODE_NAME), Property(props, PW_KEY_NODE_DESCRIPTION),
                             Property(props, PW_KEY_MEDIA_CLASS)};
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
    const auto node = [props](const char* key) {
      const std::string value = Property(props, key);
      return value.empty() ? SPA_ID_INVALID
                           : static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    };
    const GraphLink link{node(PW_KEY_LINK_OUTPUT_NODE), node(PW_KEY_LINK_INPUT_NODE)};
    self->m_graphLinks[id] = link;
    self->ReadRecorder(link);
    if (self->m_idle && self->SomeoneRecords()) {
      self->Relink();  // a recorder already known (see OnReaderInfo)
    }
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
    Port port;
    const std::string node = Property(props, PW_KEY_NODE_ID);
    port.node =
        node.empty() ? SPA_ID_INVALID : static_cast<std::uint32_t>(std::strtoul(node.c_str(), nullptr, 10));
    port.input = Property(props, PW_KEY_PORT_DIRECTION) == "in";
    port.channel = Property(props, PW_KEY_AUDIO_CHANNEL);
    self->m_ports[id] = port;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && self->m_metadata == nullptr &&
             Property(props, PW_KEY_METADATA_NAME) == "default") {
    self->m_metadata =
        static_cast<pw_metadata*>(pw_registry_bind(self->m_registry, id, type, PW_VERSION_METADATA, 0));
    if (self->m_metadata != nullptr) {
      pw_metadata_add_listener(self->m_metadata, &self->m_metadataListener, &kMetadataEvents, self);
    }
  }
}

void PipeWireOutput::OnGlobalRemove(void* data, std::uint32_t id) {
  auto* self = static_cast<PipeWireOutput*>(data);
  self->m_nodes.erase(id);
  self->m_ports.erase(id);
  self->m_graphLinks.erase(id);
  if (const auto reader = self->m_readers.find(id); reader != self->m_readers.end()) {
    spa_hook_remove(&reader->second->listener);
    pw_proxy_destroy(reader->second->proxy);
    self->m_readers.erase(reader);
  }
  if (id == self->m_sink.load()) {
    self->m_sinkGone.store(true);
    self->m_lost.store(true);
  } else if (std::find(self->m_linkIds.begin(), self->m_linkIds.end(), id) != self->m_linkIds.end()) {
    self->m_linkGone.store(true);
    self->m_lost.store(true);
  }
}

void PipeWireOutput::ReadRecorder(const GraphLink& link) {
  const auto from = m_nodes.find(link.outputNode);
  const bool fromWhatPlays = link.outputNode == m_sink.load() ||
                             (from != m_nodes.end() && from->second.name == kVirtualMicrophoneNode);
  if (!fromWhatPlays || m_nodes.count(link.inputNode) == 0 || m_readers.count(link.inputNode) != 0) {
    return;
  }
  auto reader = std::make_unique<Reader>();
  reader->self = this;
  reader->id = link.inputNode;
  reader->proxy = static_cast<pw_proxy*>(
      pw_registry_bind(m_registry, link.inputNode, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (reader->proxy != nullptr) {
    pw_proxy_add_object_listener(reader->proxy, &reader->listener, &kReaderEvents, reader.get());
    m_readers[link.inputNode] = std::move(reader);
  }
}

void PipeWireOutput::OnReaderInfo(void* data, const pw_node_info* info) {
  auto* reader = static_cast<Reader*>(data);
  PipeWireOutput* self = reader->self;
  const auto node = self->m_nodes.find(reader->id);
  if (node == self->m_nodes.end() || info == nullptr ||
      (info->change_mask & PW_NODE_CHANGE_MASK_PROPS) == 0) {
    return;
  }
  const std::string passive = Property(info->props, PW_KEY_NODE_PASSIVE);
  node->second.passive = passive == "true" || passive == "in";
  node->second.known = true;
  // A chat that starts recording while the board rests: the board joins
  // its graph now, so that its first press does not wait for the chat's
  // long cycle to end.
  if (self->m_idle && self->SomeoneRecords()) {
    self->Relink();
  }
}

void PipeWireOutput::OnDone(void* data, std::uint32_t id, int seq) {
  auto* self = static_cast<PipeWireOutput*>(data);
  if (id == PW_ID_CORE && seq == self->m_pendingSeq) {
    self->m_done = true;
    pw_thread_loop_signal(self->m_loop, false);
  }
}

void PipeWireOutput::OnError(void* data, std::uint32_t id, int, int res, const char* message) {
  auto* self = static_cast<PipeWireOutput*>(data);
  self->m_serverError = message != nullptr ? message : std::strerror(-res);
  if (id == PW_ID_CORE) {
    // The connection is gone (the server ended or restarted).
    if (res == -EPIPE) {
      self->m_serverGone.store(true);
      self->m_lost.store(true);
    }
  } else {
    ++self->m_linkErrors;
  }
  pw_thread_loop_signal(self->m_loop, false);
}

int PipeWireOutput::OnMetadataProperty(void* data, std::uint32_t subject, const char* key, const char*,
                                       const char* value) {
  auto* self = static_cast<PipeWireOutput*>(data);
  if (subject == PW_ID_CORE && (key == nullptr || std::strcmp(key, "default.audio.sink") == 0)) {
    self->m_defaultSink = key != nullptr ? NameInJson(value) : "";
    // A stream on the default follows it to another sink; so does this.
    if (self->m_name.empty() && self->m_sink.load() != SPA_ID_INVALID && !self->m_defaultSink.empty() &&
        self->m_defaultSink != self->m_sinkName) {
      self->m_defaultMoved.store(true);
    }
  }
  return 0;
}

void PipeWireOutput::OnStateChanged(void* data, pw_filter_state, pw_filter_state state, const char* error) {
  auto* self = static_cast<PipeWireOutput*>(data);
  if (state == PW_FILTER_STATE_ERROR) {
    self->m_serverError = error != nullptr ? error : "the board's node failed";
    self->m_lost.store(true);
    pw_thread_loop_signal(self->m_loop, false);
  }
}

void PipeWireOutput::OnProcess(void* data, spa_io_position* position) {
  auto* self = static_cast<PipeWireOutput*>(data);
  const std::uint32_t frames = position->clock.duration;
  auto* left = static_cast<float*>(pw_filter_get_dsp_buffer(self->m_left, frames));
  auto* right = static_cast<float*>(pw_filter_get_dsp_buffer(self->m_right, frames));
  if (position->clock.rate.denom != static_cast<std::uint32_t>(self->m_frequency)) {
    // The mix would play at the wrong pitch: silence, and the board opens
    // the device again through SDL, which converts.
    for (float* port : {left, right}) {
      if (port != nullptr) {
        std::memset(port, 0, frames * sizeof(float));
      }
    }
    g_rateMismatch.store(true);
    self->m_wrongRate.store(true);
    return;
  }
  const std::uint32_t period = static_cast<std::uint32_t>(self->m_periodFrames);
  bool sounding = false;
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t chunk = std::min(frames - done, period);
    float* mix = self->m_interleaved.data();
    sounding = self->m_mixer.Mix(mix, static_cast<int>(chunk)) || sounding;
    for (std::uint32_t i = 0; i < chunk; ++i) {
      if (left != nullptr) {
        left[done + i] = mix[2 * i];
      }
      if (right != nullptr) {
        right[done + i] = mix[2 * i + 1];
      }
    }
    done += chunk;
  }
  if (sounding) {
    self->m_soundAt.store(static_cast<std::int64_t>(position->clock.nsec));
  }
}

}  // namespace

std::unique_ptr<MixOutput> OpenPipeWireOutput(const std::string& name, int periodFrames, StreamMixer& mixer,
                                              std::string* error, bool* noSink) {
  auto output = std::make_unique<PipeWireOutput>(name, periodFrames, mixer);
  if (!output->Open(error)) {
    if (noSink != nullptr) {
      *noSink = output->NoSink();
    }
    return nullptr;
  }
  return output;
}

bool PipeWireOutputUsable() {
  return !g_rateMismatch.load();
}

bool PipeWireServerAnswers(std::chrono::milliseconds timeout) {
  pw_init(nullptr, nullptr);
  pw_loop* loop = pw_loop_new(nullptr);
  if (loop == nullptr) {
    return false;
  }
  pw_context* context = pw_context_new(loop, nullptr, 0);
  pw_core* core = context != nullptr ? pw_context_connect(context, nullptr, 0) : nullptr;
  struct Answer {
    int seq = -1;
    bool done = false;
    bool failed = false;
  } answer;
  spa_hook listener{};
  static const pw_core_events kEvents = {
      .version = PW_VERSION_CORE_EVENTS,
      .done =
          [](void* data, std::uint32_t id, int seq) {
            auto* answer = static_cast<Answer*>(data);
            answer->done = answer->done || (id == PW_ID_CORE && seq == answer->seq);
          },
      .error = [](void* data, std::uint32_t, int, int,
                  const char*) { static_cast<Answer*>(data)->failed = true; },
  };
  if (core != nullptr) {
    pw_core_add_listener(core, &listener, &kEvents, &answer);
    answer.seq = pw_core_sync(core, PW_ID_CORE, 0);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pw_loop_enter(loop);
    while (!answer.done && !answer.failed && std::chrono::steady_clock::now() < deadline) {
      pw_loop_iterate(loop, 10);
    }
    pw_loop_leave(loop);
    spa_hook_remove(&listener);
    pw_core_disconnect(core);
  }
  if (context != nullptr) {
    pw_context_destroy(context);
  }
  pw_loop_destroy(loop);
  return answer.done && !answer.failed;
}

}  // namespace tavrik
