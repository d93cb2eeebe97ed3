/*
 * Keeps topics in a vector in the order they were added, with a hash map from message id to
 * position, and builds such a registry from rows of field declarations. The map stores positions
 * rather than pointers, so it stays right when the vector reallocates. Expansion cuts the
 * declaration text into pieces and lets a small hand-written matcher pick out the arrays.
 */
#include "ulg/topic_registry.h"

#include <charconv>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// No record of the file can hold a struct longer than this, so larger counts are never
// expanded (they would only cost memory).
constexpr uint64_t kMaxExpandedCount = 65535;

// The views point into the matched text, so they must not outlive it.
struct ArrayDecl {
  std::string_view type;
  std::string_view name;
  uint64_t count = 0;
};

// Matches "^([A-Za-z0-9_]+)\s+([A-Za-z0-9_]+)\[(\d+)\]$" on a trimmed piece.
std::optional<ArrayDecl> matchArray(std::string_view piece) {
  size_t i = 0;
  const size_t n = piece.size();
  while (i < n && isWordChar(piece[i])) ++i;
  if (i == 0) return std::nullopt;
  ArrayDecl decl;
  decl.type = piece.substr(0, i);
  const size_t spaceStart = i;
  while (i < n && isSpace(piece[i])) ++i;
  if (i == spaceStart) return std::nullopt;
  const size_t nameStart = i;
  while (i < n && isWordChar(piece[i])) ++i;
  if (i == nameStart) return std::nullopt;
  decl.name = piece.substr(nameStart, i - nameStart);
  if (i >= n || piece[i] != '[') return std::nullopt;
  ++i;
  const size_t digitsStart = i;
  while (i < n && isDigit(piece[i])) ++i;
  if (i == digitsStart) return std::nullopt;
  const std::string_view digits = piece.substr(digitsStart, i - digitsStart);
  // The bracket must be the last character: "int8_t a[2][3]" does not match and is kept whole.
  if (i + 1 != n || piece[i] != ']') return std::nullopt;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), decl.count);
  // A count too large for 64 bits ends here as no match.
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return decl;
}

}  // namespace

bool TopicRegistry::add(int msgId, TopicInfo info) {
  if (_indexByMsgId.contains(msgId)) return false;
  // The size before the push is the new topic's position, so this must come first.
  _indexByMsgId.emplace(msgId, _topics.size());
  _topics.push_back(std::move(info));
  return true;
}

// The pointer leads into the vector, so a later add may leave it dangling.
const TopicInfo* TopicRegistry::find(int msgId) const {
  const auto it = _indexByMsgId.find(msgId);
  return it == _indexByMsgId.end() ? nullptr : &_topics[it->second];
}

TopicRegistry TopicRegistry::fromMessageFields(const std::vector<MessageFieldDecl>& rows,
                                               const std::function<std::string(int)>& messageName) {
  TopicRegistry registry;
  for (const auto& row : rows) {
    // Checking first means the name is asked for once per distinct id.
    if (registry.find(row.msgId)) continue;
    const std::string name = messageName(row.msgId);
    registry.add(row.msgId, TopicInfo{name, name, expandArrayFields(row.fieldDecls)});
  }
  return registry;
}

std::string TopicRegistry::expandArrayFields(std::string_view decls) {
  std::string out;
  out.reserve(decls.size() * 2);
  auto append = [&out](std::string_view piece) {
    out.append(piece);
    out.push_back(';');
  };
  size_t start = 0;
  // When the text ends with ';', start reaches the size and yields one empty piece, which is
  // dropped. Without a final ';', end becomes the size and start passes it, ending the loop.
  while (start <= decls.size()) {
    size_t end = decls.find(';', start);
    if (end == std::string_view::npos) end = decls.size();
    const std::string_view piece = trim(decls.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    const auto array = matchArray(piece);
    if (!array || array->count < 1 || array->count > kMaxExpandedCount) {
      append(piece);
      continue;
    }
    for (uint64_t index = 0; index < array->count; ++index) {
      out.append(array->type);
      out.push_back(' ');
      out.append(array->name);
      out.push_back('_');
      out.append(std::to_string(index));
      out.push_back(';');
    }
  }
  return out;
}
