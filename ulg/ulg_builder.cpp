#include "ulg_builder.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Topic numbers are 16-bit in the file; topics beyond that cannot be referenced, so
// they and their data records are left out rather than written under a wrapped number.
constexpr size_t kMaxTopics = 65536;

std::string rawName(int msgId, size_t payloadSize) {
  return "raw_" + std::to_string(msgId) + "_" + std::to_string(payloadSize) + "b";
}

bool isAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  return true;
}

class Writer {
 public:
  explicit Writer(size_t reserve) { _out.reserve(reserve); }

  void bytes(const void* data, size_t n) {
    if (n == 0) return;
    const size_t at = _out.size();
    _out.resize(at + n);
    std::memcpy(_out.data() + at, data, n);
  }
  void u8(uint8_t v) { _out.push_back(v); }
  void u16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    bytes(b, 2);
  }
  void u64(uint64_t v) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (8 * i));
    bytes(b, 8);
  }
  void text(std::string_view s) { bytes(s.data(), s.size()); }

  // Writes the frame head of a record; false (and nothing written) when the body does
  // not fit the 16-bit length.
  bool head(uint8_t type, size_t bodyLength) {
    if (bodyLength > kUlgMaxRecordBody) return false;
    u8(kUlgRecordMarker);
    u8(type);
    u16(uint16_t(bodyLength));
    return true;
  }

  Bytes take() { return std::move(_out); }

 private:
  Bytes _out;
};

struct Topic {
  int msgId;
  size_t payloadSize;
  std::string name;
  std::string structName;
};

uint64_t topicKey(int msgId, size_t payloadSize) { return (uint64_t(uint8_t(msgId)) << 56) | uint64_t(payloadSize); }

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
  // 1. Distinct topic keys in order of first occurrence; each entry's topic number.
  std::unordered_map<uint64_t, uint32_t> numberOfKey;
  std::vector<Topic> topics;
  std::vector<uint32_t> entryTopic;
  entryTopic.reserve(entries.size());
  size_t dataBytes = 0;
  for (const LogEntry& entry : entries) {
    const size_t size = entry.payload.size();
    const auto [it, inserted] = numberOfKey.try_emplace(topicKey(entry.msgId, size), uint32_t(topics.size()));
    if (inserted)
      topics.push_back(Topic{entry.msgId, size, topicName(registry, entry.msgId, size),
                             structName(registry, entry.msgId, size)});
    entryTopic.push_back(it->second);
    dataBytes += size + kDataRecordOverhead;
  }

  for (const Topic& topic : topics) {
    if (!isAscii(topic.name) || !isAscii(topic.structName))
      return makeInternalError("Flight-data log topic of message " + std::to_string(topic.msgId) +
                               " has a name that is not ASCII");
  }

  Writer w(4 + 34 + 37 + dataBytes + topics.size() * 64);

  // 2. Magic number and the two information records.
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

  // 3. One struct record per struct name, at its first topic.
  std::unordered_set<std::string> writtenStructs;
  for (const Topic& topic : topics) {
    if (!writtenStructs.insert(topic.structName).second) continue;
    const std::string defs = fieldDefs(registry, topic.msgId, topic.payloadSize);
    if (!isAscii(defs))
      return makeInternalError("Flight-data log field declarations of message " + std::to_string(topic.msgId) +
                               " are not ASCII");
    if (w.head(kUlgStructRecord, topic.structName.size() + 1 + defs.size())) {
      w.text(topic.structName);
      w.u8(':');
      w.text(defs);
    }
  }

  // 4. One topic record per topic.
  for (size_t number = 0; number < topics.size() && number < kMaxTopics; ++number) {
    const Topic& topic = topics[number];
    if (w.head(kUlgTopicRecord, 2 + topic.name.size() + 1 + topic.structName.size())) {
      w.u16(uint16_t(number));
      w.text(topic.name);
      w.u8(':');
      w.text(topic.structName);
    }
  }

  // 5. One data record per entry.
  for (size_t i = 0; i < entries.size(); ++i) {
    const LogEntry& entry = entries[i];
    const uint32_t number = entryTopic[i];
    if (number >= kMaxTopics) continue;
    if (!w.head(kUlgDataRecord, 2 + 1 + 8 + entry.payload.size())) continue;
    w.u16(uint16_t(number));
    w.u8(kLogEntryFlags);
    w.u64(entry.timestampUs);
    w.bytes(entry.payload.data(), entry.payload.size());
  }

  return w.take();
}
