/*
 * Walks a log image held in memory from its four magic bytes to its last record and sorts the
 * record bodies by type into lists, which the small lookup methods then search from the front.
 * Each pass of the loop proves that a record's head and body lie inside the buffer before its body
 * is decoded. Any failure returns at once and drops the records gathered so far, so a result holds
 * either a file or an error text.
 */
#include "ulg/tests/ulg_test_reader.h"

namespace {

// Little-endian: the loop starts at the highest byte, so the bytes 34 12 give 0x1234. The caller
// must already have checked that n bytes exist at that offset.
uint64_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

std::string text(const std::vector<uint8_t>& b, size_t from, size_t to) {
  return std::string(b.begin() + long(from), b.begin() + long(to));
}

UlgReadResult fail(std::string why) { return UlgReadResult{std::nullopt, std::move(why)}; }

}  // namespace

// A matching key whose value is not 8 bytes long is passed over and the search goes on.
std::optional<uint64_t> UlgReadFile::startTimestamp() const {
  for (const auto& [key, value] : infos)
    if (key == "uint64_t start_timestamp" && value.size() == 8) return le(value, 0, 8);
  return std::nullopt;
}

std::optional<std::string> UlgReadFile::systemName() const {
  for (const auto& [key, value] : infos)
    if (key.starts_with("char[") && key.ends_with("] sys_name")) return std::string(value.begin(), value.end());
  return std::nullopt;
}

std::optional<std::string> UlgReadFile::structFields(const std::string& name) const {
  for (const auto& [n, fields] : structs)
    if (n == name) return fields;
  return std::nullopt;
}

UlgReadResult readUlgFile(const std::vector<uint8_t>& b) {
  if (b.size() < 4 || b[0] != 'U' || b[1] != 'L' || b[2] != 'G' || b[3] != '2') return fail("bad magic");
  UlgReadFile file;
  size_t at = 4;
  while (at < b.size()) {
    if (b.size() - at < 4) return fail("truncated record head at " + std::to_string(at));
    if (b[at] != 0x3E) return fail("bad record marker at " + std::to_string(at));
    const char type = char(b[at + 1]);
    const size_t length = size_t(le(b, at + 2, 2));
    const size_t body = at + 4;
    const size_t end = body + length;
    if (end > b.size()) return fail("record body runs past the end at " + std::to_string(at));
    switch (type) {
      case 'I': {
        if (length < 1) return fail("empty information record");
        const size_t keyLength = b[body];
        // The key's length byte counts towards the record, so a body of 5 bytes has room for a key
        // of at most 4. Equality is accepted and leaves an empty value.
        if (1 + keyLength > length) return fail("information key longer than its record");
        file.infos.emplace_back(text(b, body + 1, body + 1 + keyLength),
                                std::vector<uint8_t>(b.begin() + long(body + 1 + keyLength), b.begin() + long(end)));
        break;
      }
      case 'F': {
        const std::string s = text(b, body, end);
        const size_t colon = s.find(':');
        if (colon == std::string::npos) return fail("struct record without ':'");
        file.structs.emplace_back(s.substr(0, colon), s.substr(colon + 1));
        break;
      }
      case 'A': {
        if (length < 2) return fail("short topic record");
        const auto number = uint16_t(le(b, body, 2));
        const std::string s = text(b, body + 2, end);
        const size_t colon = s.find(':');
        if (colon == std::string::npos) return fail("topic record without ':'");
        if (file.topics.contains(number)) return fail("topic declared twice");
        file.topics[number] = UlgReadTopic{s.substr(0, colon), s.substr(colon + 1)};
        break;
      }
      case 'D': {
        // Topic number, flags and time take 2 + 1 + 8 bytes; a body of exactly 11 has an empty
        // payload.
        if (length < 11) return fail("short data record");
        UlgReadData d;
        d.topic = uint16_t(le(b, body, 2));
        d.flags = b[body + 2];
        d.timestampUs = le(b, body + 3, 8);
        d.payload.assign(b.begin() + long(body + 11), b.begin() + long(end));
        // Topics are collected as the walk meets them, so a topic record must come before its
        // first data record.
        if (!file.topics.contains(d.topic)) return fail("data record of an undeclared topic");
        file.data.push_back(std::move(d));
        break;
      }
      default:
        return fail(std::string("unknown record type ") + type);
    }
    file.recordOrder.push_back(type);
    at = end;
  }
  return UlgReadResult{std::move(file), {}};
}
