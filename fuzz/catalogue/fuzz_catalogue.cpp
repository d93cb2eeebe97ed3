// Arbitrary envelopes through the aircraft id table and the decoders of the other id
// spaces. Whatever decodes must re-encode to exactly the bytes it consumed in size, decode
// again from its own encoding, and print the same text both times.
#include <cstddef>
#include <cstdint>
#include <string>

#include "contracts/include/manet_protocol.h"
#include "common/message/message_info.h"
#include "proto/zelkora/proto/manet/proto_gen.h"
#include "zelkora/types/geofence/rule_gen.h"
#include "zelkora/types/mission/hover_gen.h"
#include "zelkora/types/mission/pass_gen.h"
#include "zelkora/types/video/stream_fragment_ack_gen.h"
#include "zelkora/types/video/stream_fragment_gen.h"
#include "zelkora/types/video/stream_stats_gen.h"
#include "zelkora/types/video/video_data_gen.h"

namespace {

// Traps rather than asserts, so the check also holds in builds with NDEBUG, and the fuzzer records
// the input as a crash.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The first encoding is compared with the input by size only; from then on text and bytes must
// repeat exactly. Comparing these instead of values also works for fields that hold NaN. The
// decode argument must be the decoder that produced the message.
void roundTrip(const Serializable& message, size_t consumed, size_t available,
               DecodedMessage (*decode)(ByteView)) {
  check(consumed <= available);
  Bytes encoded = serializeToBytes(message);
  check(encoded.size() == consumed);
  check(message.serializedSize() == consumed);
  std::string text = message.toString();
  DecodedMessage again = decode(encoded);
  check(again.ok());
  check(again.consumed == encoded.size());
  check((*again.message)->toString() == text);
  check(serializeToBytes(**again.message) == encoded);
}

template <typename T>
DecodedMessage decodeErased(ByteView bytes) {
  Decoded<T> decoded = T::deserialize(bytes);
  if (!decoded.ok()) return DecodedMessage::failure(decoded.error);
  return DecodedMessage{std::make_shared<const T>(std::move(*decoded.message)), decoded.consumed, nullptr};
}

// The types outside the aircraft id table, picked by the envelope id.
using Decoder = DecodedMessage (*)(ByteView);
// Picked by id modulo the table's length, so id 253 goes to entry 3, VideoData. Reordering or
// adding entries changes which decoder a saved input reaches.
const Decoder kOtherDecoders[] = {
    &decodeErased<video::StreamFragment>, &decodeErased<video::StreamFragmentAck>,
    &decodeErased<video::StreamStats>,    &decodeErased<video::VideoData>,
    &decodeErased<mission::Hover>,        &decodeErased<mission::Pass>,
    &decodeErased<geofence::Rule>,        &decodeErased<Lla>,
    &decodeErased<WifiStats>,             &decodeErased<LteStats>,
};

// Carries the id to decodeCurrent, whose signature has room for the bytes only. It must be set
// before roundTrip is called with that function.
uint8_t currentId = 0;
DecodedMessage decodeCurrent(ByteView bytes) { return ManetProtocol::decode(currentId, bytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SharedBytes input = SharedBytes::copyOf(ByteView(data, size));
  for (const MessageInfo& m : MessageInfoParser::parseAll(input)) {
    ByteView payload = m.payload.view();
    currentId = m.id;
    DecodedMessage decoded = ManetProtocol::decode(m.id, payload);
    if (decoded.ok()) {
      roundTrip(**decoded.message, decoded.consumed, payload.size(), &decodeCurrent);
    } else {
      // A failed decode must leave no message, report nothing consumed and carry an error.
      check(!decoded.message.has_value() && decoded.consumed == 0 && decoded.error);
    }
    // The same payload goes to a second decoder whether or not the id table accepted it.
    Decoder other = kOtherDecoders[m.id % (sizeof kOtherDecoders / sizeof kOtherDecoders[0])];
    DecodedMessage otherDecoded = other(payload);
    if (otherDecoded.ok()) roundTrip(**otherDecoded.message, otherDecoded.consumed, payload.size(), other);
    // Holds for each id, including those the table can't decode.
    check(!ManetProtocol::messageName(m.id).empty());
  }
  // Flag-set bit operations with arbitrary bit numbers.
  if (size >= 5) {
    // Four bytes make the flags, low byte first, and the fifth is the bit number. Widening before
    // the shift keeps a high fourth byte out of the sign bit of an int.
    VehicleErrorFlags flags(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                            uint32_t(data[3]) << 24);
    // Read as signed, so it runs from -128 to 127 and also covers numbers outside the set.
    int bit = int(int8_t(data[4]));
    bool had = flags.has(bit);
    flags.set(bit);
    // Setting a bit outside 0 to 31 must have no visible effect: 31 reads back as set, 32 and -1
    // don't.
    check(flags.has(bit) == (bit >= 0 && bit < 32));
    flags.clear(bit);
    check(!flags.has(bit));
    (void)had;
    (void)flags.toString();
  }
  return 0;
}
