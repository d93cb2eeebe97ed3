/*
 * Moves a paired aircraft between memory and its row, sealing the key on the way out. fromMap
 * builds on fromMapStored, so the columns are checked before the key is opened and a bad row is
 * reported ahead of a bad key.
 */
#include "kelvane/storage/entities/registered_drone.h"

#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/entities/row_reader.h"

Result<SqlColumns> RegisteredDrone::toMap(const DataProtector& protector) const {
  Result<QString> sealed = protector.seal(encryptionKey.toUtf8());
  if (!sealed.ok()) return sealed.error();
  return SqlColumns{
      {QStringLiteral("encryption_key"), sealed.value()},
      {QStringLiteral("manet_address"), qint64(nodeAddress.value())},
      {QStringLiteral("created_at"), isoLocalText(createdAt)},
  };
}

Result<RegisteredDrone> RegisteredDrone::fromMapStored(const SqlRow& row) {
  RowReader r(row);
  QString stored = r.text("encryption_key");
  uint32_t address = r.uint32("manet_address");
  QString created = r.text("created_at");
  if (r.failed()) return r.error();
  std::optional<QDateTime> createdAt = parseIsoDateTime(created);
  if (!createdAt) return makeInternalError("Column 'created_at' is not an ISO 8601 date-time: " + created.toStdString());
  // encryptionKey is still the stored text here, so this value must not go to toMap, which would
  // seal that text as though it were the key.
  return RegisteredDrone{stored, NodeAddress(address), *createdAt};
}

Result<RegisteredDrone> RegisteredDrone::fromMap(const SqlRow& row, const DataProtector& protector) {
  Result<RegisteredDrone> stored = fromMapStored(row);
  if (!stored.ok()) return stored.error();
  Result<QString> key = unsealStoredKey(protector, stored->encryptionKey);
  if (!key.ok()) return key.error();
  return RegisteredDrone{key.value(), stored->nodeAddress, stored->createdAt};
}
