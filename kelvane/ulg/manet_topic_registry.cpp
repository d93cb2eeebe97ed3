// The flight-data log's topics of the aircraft message table.
#include "contracts/include/manet_protocol.h"
#include "kelvane/ulg/ulg_log_service.h"

TopicRegistry UlgLogService::buildRegistry() {
  std::vector<MessageFieldDecl> rows;
  for (const auto& [id, fields] : ManetProtocol::messageIdToFields()) rows.push_back(MessageFieldDecl{id, fields});
  return TopicRegistry::fromMessageFields(rows, [](int id) { return ManetProtocol::messageName(id); });
}
