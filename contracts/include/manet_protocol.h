#pragma once
// The id assignment of the aircraft message set: for each of the 69 message ids its
// decoder, its wire name and the flight-data log's field declarations.
//
// The tables themselves are generated from contracts/schema/ (proto/zelkora/proto/manet/
// proto_gen.cpp); this header is the stable interface that the drone controller, the
// registrator and the flight-data log compile against. The video stream, the mission items
// and the geo-fence rules have ids of their own and no table here.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/bytes/shared_bytes.h"
#include "quelmo/src/interfaces.h"

// A payload decoded through the id table: the message as its generated type behind the
// Serializable interface (std::dynamic_pointer_cast to the concrete type), the bytes
// consumed and the error. On failure: no message, 0 consumed, the decoder's error.
using DecodedMessage = Decoded<std::shared_ptr<const Serializable>>;

// Decodes one payload (the bytes behind an envelope's 5-byte head) as one message type.
using ManetDecoder = DecodedMessage (*)(ByteView payload);

// Field declarations of one message id for the flight-data log: the message's fixed-size
// fields in wire order, each "<c type> <name>;" (arrays as "<c type> <name>[N];", nested
// fixed-size records flattened as "<outer>_<inner>"), joined with nothing between them;
// strings, byte arrays and lists are left out. Empty for a message without fixed-size
// fields. Example for id 1: "uint64_t time;".
using MessageFieldDeclarations = std::string;

class ManetProtocol {
 public:
  // The decoder of each id, in ascending id order; an id that is not an aircraft message
  // has no entry.
  static const std::map<uint8_t, ManetDecoder>& messageIdToConstructor();

  // The wire name of an id ("vehicle_status"); "unknown" for any number without a type,
  // negative and above 255 included.
  static std::string messageName(int64_t id);

  // The flight-data log field declarations of each of the 69 ids, in ascending id order.
  static const std::map<uint8_t, MessageFieldDeclarations>& messageIdToFields();

  // Decodes a payload by id; an id without a decoder gives an InternalError
  // "Unknown message id <id>" and no message.
  static DecodedMessage decode(uint8_t id, ByteView payload);
};

// The decoded message as its concrete type, or null when it is another type or absent.
template <typename T>
std::shared_ptr<const T> messageAs(const std::shared_ptr<const Serializable>& message) {
  return std::dynamic_pointer_cast<const T>(message);
}
