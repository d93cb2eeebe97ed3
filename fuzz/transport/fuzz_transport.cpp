// Arbitrary datagrams through the receive path of a link: datagram unpacking, AES-GCM
// opening under a known key, and the guarantor's dispatch, with its resend and expiry
// timer running between datagrams.
//
// Input: one mode byte, then chunks of [length u8][bytes]. Per chunk, by the low two bits
// of the mode byte rotated per chunk:
//   0: the chunk is a whole datagram (most fail to open, which is the point);
//   1: the chunk is a plain guarantor payload, sealed here with the key so that it
//      authenticates, packed into a datagram and sent through the whole path;
//   2: the chunk goes to the guarantor as a plain payload directly;
//   3: time moves on by chunk[0] * 50 ms and the guarantor updates.
// Incoming requests are answered or failed, and some chunks start outgoing requests, so
// that the request and response paths are reached both ways.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "varsk_transport/src/guarantor.h"
#include "common/logger/logger.h"
#include "varsk_transport/src/frame.h"
#include "varsk_transport/src/zepacket_encryptor.h"

namespace {
class Bytes5 : public Serializable {
 public:
  size_t serializedSize() const override { return 5; }
  Status serialize(std::span<uint8_t> t) const override {
    for (size_t i = 0; i < 5 && i < t.size(); ++i) t[i] = uint8_t(i);
    return {};
  }
  std::string toString() const override { return "Bytes5"; }
};

uint32_t tagOf(const SharedBytes& sealed) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && i < sealed.size(); ++i) v = v << 8 | sealed[i];
  return v;
}

const ZEPacketEncryptor& encryptor() {
  static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static ZEPacketEncryptor e(*AesGcmCipher::fromKey(ByteView(key, 16)));
  return e;
}
}  // namespace

// Error lines of rejected inputs go nowhere instead of the console.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initLogger("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  size_t at = 1;
  TimePoint now = TimePoint(std::chrono::seconds(1000));
  Guarantor g;
  std::vector<Completer<MessageInfo>> requests;
  size_t incoming = 0;
  Subscription reqSub = g.requestStream().listen([&](const IncomingRequest& r) {
    if (++incoming % 3 == 0) r.completer.fail(makeInternalError("refused"));
    else if (incoming % 3 == 1) r.completer.complete(QuelmoProtocolMessage::of(2, Bytes5()));
  });
  size_t outgoing = 0;
  Subscription outSub = g.outgoingBytes().listen([&](const SharedBytes& b) {
    outgoing += b.size();
    if (Guarantor::unpack(b).consumed != b.size()) __builtin_trap();  // we emit whole messages only
  });
  Subscription dataSub = g.dataStream().listen([](const MessageInfo& m) {
    if (m.payload.size() != m.size) __builtin_trap();
  });

  for (int chunk = 0; at < size; ++chunk) {
    size_t len = data[at++];
    if (len > size - at) len = size - at;
    SharedBytes bytes = SharedBytes::copyOf(ByteView(data + at, len));
    at += len;
    switch ((mode >> (2 * (chunk % 4))) & 3) {
      case 0: {
        Result<ZEPacket> p = unpackDatagram(bytes);
        if (!p) break;
        Result<ZEPacket> plain = encryptor().decrypt(*p);
        if (plain) g.processIncomingMessage(plain->payload, tagOf(p->payload), now);
        break;
      }
      case 1: {
        ZEPacket p;
        p.src = 7;
        p.dst = 1;
        p.encrypted = true;
        p.payload = bytes;
        Result<ZEPacket> sealed = encryptor().encrypt(p);
        if (!sealed) __builtin_trap();
        Result<Bytes> datagram = packDatagram(*sealed);
        if (!datagram) __builtin_trap();
        Result<ZEPacket> back = unpackDatagram(SharedBytes(std::move(*datagram)));
        if (!back) __builtin_trap();
        Result<ZEPacket> plain = encryptor().decrypt(*back);
        if (!plain || !(plain->payload == bytes)) __builtin_trap();
        // The datagram sealed in one pass, as the link sends it, opens to the same bytes
        // while the first opening is still held.
        Result<SharedBytes> oneStep = encryptor().sealDatagram(p);
        if (!oneStep || oneStep->size() != sealed->packedSize() + FrameHeader::kSize) __builtin_trap();
        Result<ZEPacket> again = encryptor().decrypt(*unpackDatagram(*oneStep));
        if (!again || !(again->payload == bytes) || !(plain->payload == bytes)) __builtin_trap();
        g.processIncomingMessage(plain->payload, tagOf(back->payload), now);
        break;
      }
      case 2:
        // The same chunk twice is the same datagram; chunks with the same first bytes are
        // other datagrams under the same numbers.
        (void)g.judge(bytes, uint32_t(chunk % 3), now);
        g.processIncomingMessage(bytes, uint32_t(chunk % 3), now);
        if (len > 0 && bytes[0] % 4 == 0) requests.push_back(g.prepareOutgoingRequest(QuelmoProtocolMessage::of(3, Bytes5()), now));
        break;
      default:
        now += std::chrono::milliseconds(50 * (len > 0 ? bytes[0] : 1));
        g.update(now);
        break;
    }
  }
  PeerStats s = g.peerStats();
  if (s.dataReceived < 0 || s.dataLost < 0 || s.requestRetries > 5 * s.requestsSent) __builtin_trap();
  g.dispose();
  for (auto& r : requests)
    if (!r.isCompleted()) __builtin_trap();  // dispose settles every request
  return 0;
}
