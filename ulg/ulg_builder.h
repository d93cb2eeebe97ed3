#pragma once
// Writes the flight-data log file ("ULG2" records): the magic number, the system-name
// and start-timestamp information records, one struct record per struct name, one topic
// record per topic and one data record per entry. Every number is little-endian.
//
// A topic is a (message id, payload length) pair, numbered in the order the pairs first
// occur among the entries; a message id without a registry topic becomes
// "raw_<id>_<length>b". A record whose body would not fit its 16-bit length is left out,
// the records around it are written as usual.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "ulg/byte_capacity_ring_buffer.h"
#include "common/bytes/shared_bytes.h"
#include "ulg/entities.h"
#include "common/errors/result.h"
#include "ulg/topic_registry.h"

inline constexpr uint8_t kUlgMagic[4] = {0x55, 0x4C, 0x47, 0x32};  // "ULG2"
inline constexpr uint8_t kUlgRecordMarker = 0x3E;
inline constexpr uint8_t kUlgInfoRecord = 0x49;    // 'I'
inline constexpr uint8_t kUlgStructRecord = 0x46;  // 'F'
inline constexpr uint8_t kUlgTopicRecord = 0x41;   // 'A'
inline constexpr uint8_t kUlgDataRecord = 0x44;    // 'D'
inline constexpr size_t kUlgMaxRecordBody = 65535;
inline constexpr char kUlgSystemName[] = "ZelkoraVarsk";

class ULogBuilder {
 public:
  // Takes consecutive pieces of the file; a failure stops the writing and is returned.
  using Sink = std::function<Status(ByteView)>;
  // Rings whose records are the entries, read one ring after another.
  using Rings = std::initializer_list<const ByteCapacityRingBuffer*>;

  // The whole file as one array. Keeps no state and changes none of its inputs. Fails
  // only when a text to be written (a registry name or declaration) is not ASCII.
  Result<Bytes> build(std::span<const LogEntry> entries, const TopicRegistry& registry,
                      uint64_t startTimestampUs) const;
  // The records of the rings are copied into the file as they lie, each given its topic
  // number.
  Result<Bytes> build(Rings rings, const TopicRegistry& registry, uint64_t startTimestampUs) const;

  // The same file handed to the sink piece by piece, so a large log reaches its file
  // without a second copy in memory. Nothing reaches the sink when a text is not ASCII.
  // The entries must not change while this runs.
  Status write(std::span<const LogEntry> entries, const TopicRegistry& registry, uint64_t startTimestampUs,
               const Sink& sink) const;
  Status write(Rings rings, const TopicRegistry& registry, uint64_t startTimestampUs, const Sink& sink) const;

  // The three texts of the topic (msgId, payloadSize).
  static std::string topicName(const TopicRegistry& registry, int msgId, size_t payloadSize);
  static std::string structName(const TopicRegistry& registry, int msgId, size_t payloadSize);
  static std::string fieldDefs(const TopicRegistry& registry, int msgId, size_t payloadSize);
};
