#include "ulg/ulg_builder.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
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

// Writes the file's bytes into a buffer. With a sink the buffer is a chunk handed to the
// sink whenever the next write would not fit (payloads longer than a chunk go to it
// directly); without one the buffer is the whole file, sized exactly beforehand, and is
// never flushed. Remembers the sink's first failure and ignores everything after it.
class ChunkWriter {
 public:
  // Pieces of at most kChunkBytes, handed to the sink.
  explicit ChunkWriter(const ULogBuilder::Sink& sink)
      : _sink(&sink), _owned(new uint8_t[kChunkBytes]), _begin(_owned.get()), _cursor(_begin), _end(_begin + kChunkBytes) {}
  // Straight into [begin, begin + size), which must hold the whole file.
  ChunkWriter(uint8_t* begin, size_t size) : _begin(begin), _cursor(begin), _end(begin + size) {}

  void bytes(const uint8_t* data, size_t n) {
    if (n > size_t(_end - _cursor)) {
      flush();
      if (n > size_t(_end - _cursor)) {
        if (_status.ok()) _status = _sink ? (*_sink)(ByteView(data, n)) : overrun();
        return;
      }
    }
    std::memcpy(_cursor, data, n);
    _cursor += n;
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

  // A data record: head, topic number, flags, capture time and payload. The 15 bytes
  // before the payload go in one piece.
  void dataRecord(uint16_t number, uint64_t timestampUs, ByteView payload) {
    const size_t body = 2 + 1 + 8 + payload.size();
    uint8_t head[kDataRecordOverhead];
    head[0] = kUlgRecordMarker;
    head[1] = kUlgDataRecord;
    head[2] = uint8_t(body);
    head[3] = uint8_t(body >> 8);
    head[4] = uint8_t(number);
    head[5] = uint8_t(number >> 8);
    head[6] = kLogEntryFlags;
    for (int b = 0; b < 8; ++b) head[7 + b] = uint8_t(timestampUs >> (8 * b));
    if (kDataRecordOverhead + payload.size() <= size_t(_end - _cursor)) {
      std::memcpy(_cursor, head, sizeof head);
      if (!payload.empty()) std::memcpy(_cursor + sizeof head, payload.data(), payload.size());
      _cursor += sizeof head + payload.size();
      return;
    }
    bytes(head, sizeof head);
    bytes(payload.data(), payload.size());
  }

  // A record as the ring holds it (one or two pieces), its topic number put in place.
  // Such a record is never longer than a chunk.
  void heldRecord(uint16_t number, ByteView first, ByteView second) {
    const size_t n = first.size() + second.size();
    if (n > size_t(_end - _cursor)) {
      flush();
      if (n > size_t(_end - _cursor)) {
        if (_status.ok()) _status = overrun();
        return;
      }
    }
    std::memcpy(_cursor, first.data(), first.size());
    if (!second.empty()) std::memcpy(_cursor + first.size(), second.data(), second.size());
    _cursor[4] = uint8_t(number);
    _cursor[5] = uint8_t(number >> 8);
    _cursor += n;
  }

  // Hands the rest to the sink. Writing into a whole-file buffer, it fails unless the
  // file filled the buffer exactly.
  Status finish() {
    if (_sink) {
      flush();
    } else if (_status.ok() && _cursor != _end) {
      _status = overrun();
    }
    return _status;
  }

 private:
  static Status overrun() { return makeInternalError("Flight-data log size was not planned exactly"); }

  // After the sink's first failure nothing more is handed to it.
  void flush() {
    if (!_sink) return;
    if (_status.ok() && _cursor != _begin) _status = (*_sink)(ByteView(_begin, size_t(_cursor - _begin)));
    _cursor = _begin;
  }

  const ULogBuilder::Sink* _sink = nullptr;
  std::unique_ptr<uint8_t[]> _owned;
  uint8_t* _begin;
  uint8_t* _cursor;
  uint8_t* _end;
  Status _status;
};

// The two information records' keys.
constexpr std::string_view kStartTimestampKey = "uint64_t start_timestamp";
std::string systemNameKey() { return "char[" + std::to_string(std::string_view(kUlgSystemName).size()) + "] sys_name"; }

struct Topic {
  int msgId;
  size_t payloadSize;
  std::string name;
  std::string structName;
  std::string fieldDefs;
  bool firstOfItsStruct;  // writes the struct record of its struct name
};

// The number of each topic key, given in order of first occurrence. Per id: the last
// payload length seen (almost every message has one length), then every length seen.
class TopicNumbers {
 public:
  // The key's number, and whether it was given now (as next).
  std::pair<uint32_t, bool> numberOf(uint8_t msgId, size_t payloadSize, uint32_t next) {
    Seen& seen = _byId[msgId];
    if (seen.lastSize == payloadSize) return {seen.lastNumber, false};
    const auto [it, inserted] = seen.numbers.try_emplace(payloadSize, next);
    seen.lastSize = payloadSize;
    seen.lastNumber = it->second;
    return {it->second, inserted};
  }

 private:
  struct Seen {
    size_t lastSize = SIZE_MAX;
    uint32_t lastNumber = 0;
    std::unordered_map<size_t, uint32_t> numbers;
  };
  std::array<Seen, 256> _byId;
};

// What the builder needs of an entry, whether a LogEntry or a record held in a ring.
uint8_t msgIdOf(const LogEntry& e) { return e.msgId; }
uint8_t msgIdOf(const HeldRecord& r) { return r.msgId; }
size_t payloadSizeOf(const LogEntry& e) { return e.payload.size(); }
size_t payloadSizeOf(const HeldRecord& r) { return r.payloadSize; }

// Pass 1: the topics in order of first occurrence, their numbers and the exact size of
// the file. Pass 2 looks each entry's number up again rather than keeping it, so a
// build holds nothing per entry. Where the rings' censuses tell the kinds held and how
// many of each, pass 1 stops once it has met every kind, and the data's size comes from
// the counts: the file is the same, its entries read once rather than twice.
struct Plan {
  std::vector<Topic> topics;
  std::unique_ptr<TopicNumbers> numbers = std::make_unique<TopicNumbers>();
  size_t fileBytes = 0;
};

// Bytes of a record of that body, 0 when it is left out.
size_t recordBytes(size_t body) { return body > kUlgMaxRecordBody ? 0 : 4 + body; }

// The kinds held in all the rings and how many of each; none unless every ring's census
// is exact.
class KindCounts {
 public:
  static std::optional<KindCounts> of(ULogBuilder::Rings rings) {
    KindCounts k;
    for (const ByteCapacityRingBuffer* ring : rings) {
      if (!ring->census().exact()) return std::nullopt;
      ring->census().forEach(
          [&k](uint8_t msgId, size_t payloadSize, uint64_t n) { k._counts[keyOf(msgId, payloadSize)] += n; });
    }
    return k;
  }
  size_t kinds() const { return _counts.size(); }
  uint64_t count(uint8_t msgId, size_t payloadSize) const {
    const auto it = _counts.find(keyOf(msgId, payloadSize));
    return it == _counts.end() ? 0 : it->second;
  }

 private:
  static uint64_t keyOf(uint8_t msgId, size_t payloadSize) { return uint64_t(payloadSize) << 8 | msgId; }
  std::unordered_map<uint64_t, uint64_t> _counts;
};

// forEachWhile visits the entries oldest first while its function returns true.
template <typename ForEachWhile>
Result<Plan> plan(ForEachWhile&& forEachWhile, const TopicRegistry& registry,
                  const std::optional<KindCounts>& counts) {
  Plan p;
  size_t dataBytes = 0;
  forEachWhile([&](const auto& entry) {
    const uint8_t msgId = msgIdOf(entry);
    const size_t size = payloadSizeOf(entry);
    const auto [number, isNew] = p.numbers->numberOf(msgId, size, uint32_t(p.topics.size()));
    if (isNew)
      p.topics.push_back(Topic{msgId, size, ULogBuilder::topicName(registry, msgId, size),
                               ULogBuilder::structName(registry, msgId, size),
                               ULogBuilder::fieldDefs(registry, msgId, size), false});
    if (counts) return p.topics.size() < counts->kinds();
    if (number < kMaxTopics) dataBytes += recordBytes(2 + 1 + 8 + size);
    return true;
  });
  if (counts) {
    for (size_t number = 0; number < p.topics.size() && number < kMaxTopics; ++number) {
      const Topic& topic = p.topics[number];
      dataBytes += size_t(counts->count(uint8_t(topic.msgId), topic.payloadSize)) * recordBytes(2 + 1 + 8 + topic.payloadSize);
    }
  }

  p.fileBytes = sizeof kUlgMagic + recordBytes(1 + systemNameKey().size() + std::string_view(kUlgSystemName).size()) +
                recordBytes(1 + kStartTimestampKey.size() + 8) + dataBytes;
  std::unordered_set<std::string_view> structs;
  for (size_t number = 0; number < p.topics.size(); ++number) {
    Topic& topic = p.topics[number];
    if (!isAscii(topic.name) || !isAscii(topic.structName))
      return makeInternalError("Flight-data log topic of message " + std::to_string(topic.msgId) +
                               " has a name that is not ASCII");
    if (!isAscii(topic.fieldDefs))
      return makeInternalError("Flight-data log field declarations of message " + std::to_string(topic.msgId) +
                               " are not ASCII");
    topic.firstOfItsStruct = structs.insert(topic.structName).second;
    if (topic.firstOfItsStruct) p.fileBytes += recordBytes(topic.structName.size() + 1 + topic.fieldDefs.size());
    if (number < kMaxTopics) p.fileBytes += recordBytes(2 + topic.name.size() + 1 + topic.structName.size());
  }
  return p;
}

void writeData(ChunkWriter& w, uint16_t number, const LogEntry& e) {
  if (2 + 1 + 8 + e.payload.size() > kUlgMaxRecordBody) return;
  w.dataRecord(number, e.timestampUs, e.payload.view());
}
void writeData(ChunkWriter& w, uint16_t number, const HeldRecord& r) {
  if (r.writable) w.heldRecord(number, r.first, r.second);
}

template <typename ForEach>
Status emit(ForEach&& forEach, const Plan& p, uint64_t startTimestampUs, ChunkWriter& w) {
  // Magic number and the two information records.
  w.bytes(kUlgMagic, sizeof kUlgMagic);
  {
    const std::string_view name = kUlgSystemName;
    const std::string key = systemNameKey();
    if (w.head(kUlgInfoRecord, 1 + key.size() + name.size())) {
      w.u8(uint8_t(key.size()));
      w.text(key);
      w.text(name);
    }
  }
  if (w.head(kUlgInfoRecord, 1 + kStartTimestampKey.size() + 8)) {
    w.u8(uint8_t(kStartTimestampKey.size()));
    w.text(kStartTimestampKey);
    w.u64(startTimestampUs);
  }

  // One struct record per struct name, at its first topic.
  for (const Topic& topic : p.topics) {
    if (!topic.firstOfItsStruct) continue;
    if (w.head(kUlgStructRecord, topic.structName.size() + 1 + topic.fieldDefs.size())) {
      w.text(topic.structName);
      w.u8(':');
      w.text(topic.fieldDefs);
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
  forEach([&](const auto& entry) {
    const uint32_t n = p.numbers->numberOf(msgIdOf(entry), payloadSizeOf(entry), 0).first;
    if (n < kMaxTopics) writeData(w, uint16_t(n), entry);
  });
  return w.finish();
}

template <typename Entries>
Status writeAll(const Entries& entries, const TopicRegistry& registry, uint64_t startTimestampUs,
                const ULogBuilder::Sink& sink) {
  Result<Plan> p = plan(entries.forEachWhile, registry, entries.counts);
  if (!p.ok()) return p.error();
  ChunkWriter w(sink);
  return emit(entries.forEach, p.value(), startTimestampUs, w);
}

// The file's exact size is planned first, so it is written in place into one allocation.
template <typename Entries>
Result<Bytes> buildAll(const Entries& entries, const TopicRegistry& registry, uint64_t startTimestampUs) {
  Result<Plan> p = plan(entries.forEachWhile, registry, entries.counts);
  if (!p.ok()) return p.error();
  Bytes out(p.value().fileBytes);
  ChunkWriter w(out.data(), out.size());
  const Status s = emit(entries.forEach, p.value(), startTimestampUs, w);
  if (!s.ok()) return s.error();
  return out;
}

// The entries as the passes read them: every one, or oldest first while a function
// returns true, and their kinds' counts where known.
template <typename ForEach, typename ForEachWhile>
struct Entries {
  ForEach forEach;
  ForEachWhile forEachWhile;
  std::optional<KindCounts> counts;
};

auto spanEntries(std::span<const LogEntry> entries) {
  auto forEach = [entries](auto&& fn) {
    for (const LogEntry& e : entries) fn(e);
  };
  auto forEachWhile = [entries](auto&& fn) {
    for (const LogEntry& e : entries)
      if (!fn(e)) return;
  };
  return Entries<decltype(forEach), decltype(forEachWhile)>{forEach, forEachWhile, std::nullopt};
}
auto ringEntries(ULogBuilder::Rings rings) {
  auto forEach = [rings](auto&& fn) {
    for (const ByteCapacityRingBuffer* ring : rings) ring->forEach(fn);
  };
  auto forEachWhile = [rings](auto&& fn) {
    for (const ByteCapacityRingBuffer* ring : rings)
      if (!ring->forEachWhile(fn)) return;
  };
  return Entries<decltype(forEach), decltype(forEachWhile)>{forEach, forEachWhile, KindCounts::of(rings)};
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
  return buildAll(spanEntries(entries), registry, startTimestampUs);
}

Result<Bytes> ULogBuilder::build(Rings rings, const TopicRegistry& registry, uint64_t startTimestampUs) const {
  return buildAll(ringEntries(rings), registry, startTimestampUs);
}

Status ULogBuilder::write(std::span<const LogEntry> entries, const TopicRegistry& registry, uint64_t startTimestampUs,
                          const Sink& sink) const {
  return writeAll(spanEntries(entries), registry, startTimestampUs, sink);
}

Status ULogBuilder::write(Rings rings, const TopicRegistry& registry, uint64_t startTimestampUs,
                          const Sink& sink) const {
  return writeAll(ringEntries(rings), registry, startTimestampUs, sink);
}
