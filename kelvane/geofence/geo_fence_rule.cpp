/*
 * Encodes one rule into a buffer sized up front, writing the fields in wire order, and returns the
 * first write error, if any.
 */
#include "geo_fence_rule.h"

#include "src/buffer.h"

Result<Bytes> GeoFenceRule::serialize() const {
  Bytes out(serializedSize());
  BufferWriter w(out);
  for (Status s : {w.writeUint8(uint8_t(ruleType)), w.writeUint8(uint8_t(areaType)), w.writeFloat64(basePointLat),
                   w.writeFloat64(basePointLon), w.writeFloat32(basePointAltEl), w.writeFloat32(safetyMargin),
                   w.writeBytes(areaData)}) {
    if (!s) return s.error();
  }
  return out;
}
