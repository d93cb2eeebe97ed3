/*
 * Maps a go-to target to its columns and back; one check after all the reads keeps a half-filled
 * record from being returned.
 */
#include "kelvane/storage/entities/goto_target_record.h"

#include "kelvane/storage/entities/row_reader.h"

SqlColumns GotoTargetRecord::toMap() const {
  return {
      {QStringLiteral("manet_address"), qint64(nodeAddress.value())},
      {QStringLiteral("latitude"), latitude},
      {QStringLiteral("longitude"), longitude},
      {QStringLiteral("altitude"), altitude},
  };
}

Result<GotoTargetRecord> GotoTargetRecord::fromMap(const SqlRow& row) {
  RowReader r(row);
  GotoTargetRecord t;
  // A negative number or one above 4294967295 fails here instead of wrapping to another address.
  t.nodeAddress = NodeAddress(r.uint32("manet_address"));
  t.latitude = r.number("latitude");
  t.longitude = r.number("longitude");
  t.altitude = r.number("altitude");
  if (r.failed()) return r.error();
  return t;
}
