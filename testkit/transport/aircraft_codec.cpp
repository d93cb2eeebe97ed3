/*
 * Converts between messages and the aircraft's datagrams: guarantorMessage() lays out the plain
 * bytes, seal() addresses them from _self to _station and packs them, and open() undoes this for
 * what the station sent. Building a data or request datagram uses up its number even if the
 * datagram is never sent, while a response carries the number it is given.
 */
#include "testkit/transport/aircraft_codec.h"

Bytes AircraftCodec::guarantorMessage(uint32_t seq, MessageClass c, uint8_t id, ByteView payload) {
  // The sequence goes lowest byte first: 0x01020304 becomes 04 03 02 01.
  Bytes out = {uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24), uint8_t(c)};
  Bytes env = makeEnvelope(id, payload);
  out.insert(out.end(), env.begin(), env.end());
  return out;
}

Bytes AircraftCodec::dataDatagram(uint8_t id, ByteView payload) {
  return seal(guarantorMessage(++_dataCounters[id], MessageClass::data, id, payload));
}

Bytes AircraftCodec::requestDatagram(uint8_t id, ByteView payload, uint32_t* number) {
  uint32_t n = ++_requestCounter;
  if (number) *number = n;
  return seal(guarantorMessage(n, MessageClass::request, id, payload));
}

Bytes AircraftCodec::responseDatagram(uint32_t number, uint8_t id, ByteView payload) {
  return seal(guarantorMessage(number, MessageClass::response, id, payload));
}

Bytes AircraftCodec::seal(ByteView guarantorBytes, bool encrypted) const {
  ZEPacket p;
  p.src = _self.value();
  p.dst = _station.value();
  p.encrypted = encrypted;
  p.payload = SharedBytes::copyOf(guarantorBytes);
  Result<ZEPacket> sealed = _encryptor.encrypt(p);
  return *packDatagram(*sealed);
}

Result<AircraftCodec::Opened> AircraftCodec::open(const SharedBytes& datagram) const {
  Result<ZEPacket> packet = unpackDatagram(datagram);
  if (!packet) return packet.error();
  if (!packet->encrypted) return makeInternalError("station sent an unencrypted packet");
  Result<ZEPacket> plain = _encryptor.decrypt(*packet);
  if (!plain) return plain.error();
  Opened out{*packet, {}};
  SharedBytes rest = plain->payload;
  // A packet can hold several messages back to back. Bytes that do not unpack end the loop without
  // an error, and the messages read before them are kept.
  while (!rest.empty()) {
    Guarantor::Unpacked u = Guarantor::unpack(rest);
    if (!u.message) break;
    out.messages.push_back(std::move(*u.message));
    rest = rest.slice(u.consumed);
  }
  return out;
}
