#pragma once
// A reader of flight-data log files for tests, written from the record layout alone and
// sharing nothing with the writer: it checks the framing strictly and reports the first
// fault it meets.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct UlgReadTopic {
  std::string topicName;
  std::string structName;
};

struct UlgReadData {
  uint16_t topic = 0;
  uint8_t flags = 0;
  uint64_t timestampUs = 0;
  std::vector<uint8_t> payload;
};

struct UlgReadFile {
  // Information records in file order: key (e.g. "char[12] sys_name") and raw value.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> infos;
  std::vector<std::pair<std::string, std::string>> structs;  // name, field declarations
  std::map<uint16_t, UlgReadTopic> topics;
  std::vector<UlgReadData> data;
  std::string recordOrder;  // one letter per record: I, F, A, D

  std::optional<uint64_t> startTimestamp() const;
  std::optional<std::string> systemName() const;
  // The struct's field declarations, or none when it has no struct record.
  std::optional<std::string> structFields(const std::string& name) const;
};

struct UlgReadResult {
  std::optional<UlgReadFile> file;
  std::string error;
};

UlgReadResult readUlgFile(const std::vector<uint8_t>& bytes);
