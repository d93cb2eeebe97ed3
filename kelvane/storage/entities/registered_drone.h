#pragma once
// RegisteredDrone: a paired aircraft as the station remembers it, one row of
// registered_drones. The link key is a secret: in the row it is sealed by the
// DataProtector (plain hexadecimal text of older rows still reads as the key).

#include <QDateTime>
#include <QString>

#include "kelvane/storage/data_protector.h"
#include "varsk_transport/records/entities.h"
#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

struct RegisteredDrone {
  QString encryptionKey;  // the link key as hexadecimal digits, in the clear in memory
  NodeAddress nodeAddress;
  QDateTime createdAt;  // local time of pairing

  // encryption_key (sealed), manet_address, created_at (local ISO 8601 text).
  Result<SqlColumns> toMap(const DataProtector& protector) const;
  // All three columns present and not NULL (text, integer, text); created_at must parse
  // as ISO 8601; the key is unsealed (or taken as plain hexadecimal text).
  static Result<RegisteredDrone> fromMap(const SqlRow& row, const DataProtector& protector);
  // The same checks without opening the key: encryptionKey is the column's stored text
  // (sealed, or plain hexadecimal text of an older row, or anything else), for a reader
  // that tells an unreadable key from an unreadable row.
  static Result<RegisteredDrone> fromMapStored(const SqlRow& row);
};
