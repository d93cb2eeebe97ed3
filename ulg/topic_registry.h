#pragma once
// The topics the flight-data log knows by message id: a topic name, a struct name and
// the struct's field declarations ("type name;" each, arrays expanded into numbered
// fields). Ids without a topic are written as raw topics by the builder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TopicInfo {
  std::string topicName;
  std::string structName;
  std::string fieldDefs;

  friend bool operator==(const TopicInfo&, const TopicInfo&) = default;
};

// One row of the message table the registry is built from: an id with its fixed-size
// field declarations, arrays still written as "type name[N]".
struct MessageFieldDecl {
  int msgId = 0;
  std::string fieldDecls;
};

class TopicRegistry {
 public:
  // Appends the topic of an id that has none yet; an id already known keeps its first
  // topic and false is returned.
  bool add(int msgId, TopicInfo info);

  // The topic of an id, or null.
  const TopicInfo* find(int msgId) const;
  const std::vector<TopicInfo>& topics() const { return _topics; }
  size_t size() const { return _topics.size(); }

  // A registry with one topic per row, in the rows' order: topic and struct name are
  // the message's name, the declarations are expanded. A repeated id keeps its first row.
  static TopicRegistry fromMessageFields(const std::vector<MessageFieldDecl>& rows,
                                         const std::function<std::string(int)>& messageName);

  // "int32_t vel_ned[3];" -> "int32_t vel_ned_0;int32_t vel_ned_1;int32_t vel_ned_2;".
  // Pieces are split at ';' and trimmed, empty ones dropped; a piece "type name[N]" with
  // N >= 1 becomes N numbered pieces, every other piece is kept as it is. The pieces are
  // joined with ';' and end with ';', or the text is empty when none remain.
  static std::string expandArrayFields(std::string_view decls);

 private:
  std::vector<TopicInfo> _topics;
  std::unordered_map<int, size_t> _indexByMsgId;
};
