#include "ulg/ulg_builder.h"

#include <array>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Topic numbers are 16-bit in the file; topics beyond that cannot be referenced, so
// they and their data records are left out rather than written under a wrapped number.
constexpr size_t kMaxTopics = 65536;
// Pieces handed to the sink; payloads at least this long go to it directly.
constexpr size_t kChunkBytes = 1 << 20;

std::string rawName(int msgId, size_t payloadSize) {
  return "raw_" + std::to_string(msgId) + "_" + std::to_string(payloadSize) + "b";
}

bool isAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  return true;
}

// Gathers small writes into chunks for the sink; remembers the sink's first failure and
// ignores everything after it.
class ChunkWriter {
 public:
  explicit ChunkWriter(const ULogBuilder::Sink& sink) : _sink(sink), _chunk(new uint8_t[kChunkBytes]) {}

  void bytes(const uint8_t* data, size_t n) {
    if (n == 0) return;
    if (_used + n > kChunkBytes) {
      flush();
      if (n >= kChunkBytes) {
        if (_status.ok()) _status = _sink(ByteView(data, n));
        return;
      }
    }
    std::memcpy(_chunk.get() + _used, data, n);
    _used += n;
  }
  void u8(uint8_t v) { bytes(&v, 1); }
  void u16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    bytes(b, 2);
  }
  void u64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    bytes(b, 8);
  }
  void text(std::string_view s) { bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

  // The frame head of a record; false (and nothing written) when the body does not fit
  // the 16-bit length.
  bool head(uint8_t type, size_t bodyLength) {
    if (bodyLength > kUlgMaxRecordBody) return false;
    const uint8_t h[4] = {kUlgRecordMarker, type, uint8_t(bodyLength), uint8_t(bodyLength >> 8)};
    bytes(h, 4);
    return true;
  }

  Status finish() {
    flush();
    return _status;
  }

 private:
  // After the sink's first failure nothing more is handed to it.
  void flush() {
    if (_status.ok() && _used > 0) _status = _sink(ByteView(_chunk.get(), _used));
    _used = 0;
  }

  const ULogBuilder::Sink& _sink;
  std::unique_ptr<uint8_t[]> _chunk;
  size_t _used = 0;
  Status _status;
};

struct Topic {
  int msgId;
  size_t payloadSize;
  std::string name;
  std::string structName;
};

// Pass 1: the topics in order of first occurrence and each entry's topic number.
struct Plan {
  std::vector<Topic> topics;
  std::vector<uint32_t> entryTopic;
  size_t fileBytesEstimate = 0;
};

template <typename ForEach>
Result<Plan> plan(ForEach&& forEach, size_t count, const TopicRegistry& registry) {
  Plan p;
  p.entryTopic.reserve(count);
  // Per id: the last payload length seen (almost every message has one length), then
  // every length seen.
  struct Seen {
    size_t lastSize = SIZE_MAX;
    uint32_t lastNumber = 0;
    std::unordered_map<size_t, uint32_t> numbers;
  };
  std::array<Seen, 256> byId;
  forEach([&](const LogEntry& entry) {
    const size_t size = entry.payload.size();
    Seen& seen = byId[entry.msgId];
    uint32_t number;
    if (seen.lastSize == size) {
      number = seen.lastNumber;
    } else {
      const auto [it, inserted] = seen.numbers.try_emplace(size, uint32_t(p.topics.size()));
      number = it->second;
      if (inserted)
        p.topics.push_back(Topic{entry.msgId, size, ULogBuilder::topicName(registry, entry.msgId, size),
                                 ULogBuilder::structName(registry, entry.msgId, size)});
      seen.lastSize = size;
      seen.lastNumber = number;
    }
    p.entryTopic.push_back(number);
    p.fileBytesEstimate += size + kDataRecordOverhead;
  });
  for (const Topic& topic : p.topics) {
    if (!isAscii(topic.name) || !isAscii(topic.structName))
      return makeInternalError("Flight-data log topic of message " + std::to_string(topic.msgId) +
                               " has a name that is not ASCII");
    if (!isAscii(ULogBuilder::fieldDefs(registry, topic.msgId, topic.payloadSize)))
      return makeInternalError("Flight-data log field declarations of message " + std::to_string(topic.msgId) +
                               " are not ASCII");
    p.fileBytesEstimate += 2 * (topic.name.size() + topic.structName.size()) + 64;
  }
  p.fileBytesEstimate += 4 + 34 + 37;
  return p;
}

template <typename ForEach>
Status emit(ForEach&& forEach, const Plan& p, const TopicRegistry& registry, uint64_t startTimestampUs,
            const ULogBuilder::Sink& sink) {
  ChunkWriter w(sink);

  // Magic number and the two information records.
  w.bytes(kUlgMagic, sizeof kUlgMagic);
  {
    const std::string_view name = kUlgSystemName;
    const std::string key = "char[" + std::to_string(name.size()) + "] sys_name";
    if (w.head(kUlgInfoRecord, 1 + key.size() + name.size())) {
      w.u8(uint8_t(key.size()));
      w.text(key);
      w.text(name);
    }
  }
  {
    const std::string_view key = "uint64_t start_timestamp";
    if (w.head(kUlgInfoRecord, 1 + key.size() + 8)) {
      w.u8(uint8_t(key.size()));
      w.text(key);
      w.u64(startTimestampUs);
    }
  }

  // One struct record per struct name, at its first topic.
  std::unordered_set<std::string> writtenStructs;
  for (const Topic& topic : p.topics) {
    if (!writtenStructs.insert(topic.structName).second) continue;
    const std::string defs = ULogBuilder::fieldDefs(registry, topic.msgId, topic.payloadSize);
    if (w.head(kUlgStructRecord, topic.structName.size() + 1 + defs.size())) {
      w.text(topic.structName);
      w.u8(':');
      w.text(defs);
    }
  }

  // One topic record per topic.
  for (size_t number = 0; number < p.topics.size() && number < kMaxTopics; ++number) {
    const Topic& topic = p.topics[number];
    if (w.head(kUlgTopicRecord, 2 + topic.name.size() + 1 + topic.structName.size())) {
      w.u16(uint16_t(number));
      w.text(topic.name);
      w.u8(':');
      w.text(topic.structName);
    }
  }

  // One data record per entry.
  size_t i = 0;
  forEach([&](const LogEntry& entry) {
    const uint32_t number = p.entryTopic[i++];
    if (number >= kMaxTopics) return;
    const size_t body = 2 + 1 + 8 + entry.payload.size();
    if (body > kUlgMaxRecordBody) return;
    uint8_t head[15];
    head[0] = kUlgRecordMarker;
    head[1] = kUlgDataRecord;
    head[2] = uint8_t(body);
    head[3] = uint8_t(body >> 8);
    head[4] = uint8_t(number);
    head[5] = uint8_t(number >> 8);
    head[6] = kLogEntryFlags;
    for (int b = 0; b < 8; ++b) head[7 + b] = uint8_t(entry.timestampUs >> (8 * b));
    w.bytes(head, sizeof head);
    w.bytes(entry.payload.data(), entry.payload.size());
  });
  return w.finish();
}

template <typename ForEach>
Status writeAll(ForEach&& forEach, size_t count, const TopicRegistry& registry, uint64_t startTimestampUs,
                const ULogBuilder::Sink& sink) {
  Result<Plan> p = plan(forEach, count, registry);
  if (!p.ok()) return p.error();
  return emit(forEach, p.value(), registry, startTimestampUs, sink);
}

template <typename ForEach>
Result<Bytes> buildAll(ForEach&& forEach, size_t count, const TopicRegistry& registry, uint64_t startTimestampUs) {
  Result<Plan> p = plan(forEach, count, registry);
  if (!p.ok()) return p.error();
  Bytes out;
  out.reserve(p.value().fileBytesEstimate);
  const ULogBuilder::Sink sink = [&out](ByteView piece) {
    out.insert(out.end(), piece.begin(), piece.end());
    return Status();
  };
  const Status s = emit(forEach, p.value(), registry, startTimestampUs, sink);
  if (!s.ok()) return s.error();
  return out;
}

auto spanForEach(std::span<const LogEntry> entries) {
  return [entries](auto&& fn) {
    for (const LogEntry& e : entries) fn(e);
  };
}
auto bufferForEach(const LogEntryBuffer& entries) {
  return [&entries](auto&& fn) { entries.forEach(fn); };
}

}  // namespace

std::string ULogBuilder::topicName(const TopicRegistry& registry, int msgId, size_t payloadSize) {
  const TopicInfo* info = registry.find(msgId);
  return info ? info->topicName : rawName(msgId, payloadSize);
}

std::string ULogBuilder::structName(const TopicRegistry& registry, int msgId, size_t payloadSize) {
  const TopicInfo* info = registry.find(msgId);
  return info ? info->structName : rawName(msgId, payloadSize);
}

std::string ULogBuilder::fieldDefs(const TopicRegistry& registry, int msgId, size_t payloadSize) {
  if (const TopicInfo* info = registry.find(msgId)) return info->fieldDefs;
  if (payloadSize == 0) return "uint8_t padding;";
  return "uint8_t data[" + std::to_string(payloadSize) + "];";
}

Result<Bytes> ULogBuilder::build(std::span<const LogEntry> entries, const TopicRegistry& registry,
                                 uint64_t startTimestampUs) const {
  return buildAll(spanForEach(entries), entries.size(), registry, startTimestampUs);
}

Result<Bytes> ULogBuilder::build(const LogEntryBuffer& entries, const TopicRegistry& registry,
                                 uint64_t startTimestampUs) const {
  return buildAll(bufferForEach(entries), entries.entryCount(), registry, startTimestampUs);
}

Status ULogBuilder::write(std::span<const LogEntry> entries, const TopicRegistry& registry, uint64_t startTimestampUs,
                          const Sink& sink) const {
  return writeAll(spanForEach(entries), entries.size(), registry, startTimestampUs, sink);
}

Status ULogBuilder::write(const LogEntryBuffer& entries, const TopicRegistry& registry, uint64_t startTimestampUs,
                          const Sink& sink) const {
  return writeAll(bufferForEach(entries), entries.entryCount(), registry, startTimestampUs, sink);
}
