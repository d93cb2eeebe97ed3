// Video datagrams through the gate of one registered stream: the header and nonce checks,
// AES-GCM opening under the stream's key, the fragment bounds, the freshness rule (the
// followed stream's clock and numbering, duplicates, another stream taking over), both
// windows, reassembly, the frame's envelope walk and the acknowledgement.
//
// Input: chunks of [op u8][length u8][bytes]. By op % 5:
//   0: the bytes are a whole datagram from the aircraft (most fail to open, which is the
//      point; the fuzzer also mutates the stream head here);
//   1: the bytes are a plain fragment (StreamFragment header, then data), sealed here
//      under the stream's key so that it authenticates, sent from the aircraft;
//   2: an earlier sealed datagram that the gate acknowledged is sent again from another
//      host (bytes[0] picks which);
//   3: time moves on by bytes[0] * 20 ms;
//   4: the aircraft sends an earlier fragment again (bytes[0] picks which), stamped anew:
//      its stream time moved on by bytes[1] * 10 ms, sealed under a new nonce.
// Checked: every acknowledgement is a whole StreamFragmentAck envelope; and while time has
// not moved, no replay draws an acknowledgement to the replaying host (a running stream
// never follows a replay).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/logger/logger.h"
#include "kelvane/video_gate/video_gate_service.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

class ManualClock : public Clock {
 public:
  TimePoint now() const override { return at; }
  Timer singleShot(Millis, std::function<void()>) override { return nullptr; }
  Timer periodic(Millis, std::function<void()>) override { return nullptr; }
  TimePoint at = TimePoint(std::chrono::seconds(1'700'000'000));
};

// Takes every datagram; remembers where each went.
class RecordingSocket : public DatagramSocket {
 public:
  struct Sent {
    Bytes bytes;
    std::string address;
    uint16_t port;
  };
  int64_t send(ByteView data, const std::string& address, uint16_t port) override {
    sent.push_back({Bytes(data.begin(), data.end()), address, port});
    return int64_t(data.size());
  }
  std::optional<ReceivedDatagram> receive() override { return std::nullopt; }
  void setWriteEventsEnabled(bool) override {}
  bool writeEventsEnabled() const override { return false; }
  void setEventHandler(EventHandler) override {}
  void close() override {}
  std::string errorString() const override { return {}; }
  Endpoint localEndpoint() const override { return {"127.0.0.1", 30000}; }
  std::vector<Sent> sent;
};

constexpr uint32_t kNode = 0x01020304;
const uint8_t kKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
const Endpoint kAircraft{"10.0.0.2", 14550};
const Endpoint kReplayer{"10.0.0.66", 6666};

const AesGcmCipher& sealer() {
  static const std::shared_ptr<AesGcmCipher> c = *AesGcmCipher::fromKey(ByteView(kKey, 16));
  return *c;
}

Bytes seal(ByteView plain, uint32_t counter) {
  Bytes out(PacketHeader::sealedOffset, 0);
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(kNode >> (8 * i));
  out[4] = 0;
  for (int i = 0; i < 4; ++i) out[5 + i] = uint8_t(counter >> (8 * i));  // unique per input
  auto sealed = sealer().seal(plain, ByteView(out).subspan(PacketHeader::nonceOffset, PacketHeader::nonceSize),
                              ByteView(out).first(PacketHeader::size));
  check(sealed.ok());
  out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

void checkAck(const RecordingSocket::Sent& s) {
  check(s.bytes.size() == 25);
  check(s.bytes[0] == StreamFragmentAck::messageId);
  check(s.bytes[1] == 20 && s.bytes[2] == 0 && s.bytes[3] == 0 && s.bytes[4] == 0);
}

}  // namespace

// Error lines of rejected inputs go nowhere instead of the console.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initLogger("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ManualClock clock;
  CameraStateNotifier camera;
  RecordingSocket socket;
  VideoGateService gate(camera, clock);
  check(gate.addStream(NodeAddress(kNode), 0, ByteView(kKey, 16)).ok());
  gate.attachSocket(&socket);
  // A listener, so that delivery runs its whole path.
  size_t frames = 0;
  Subscription sub = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData&) { ++frames; });

  std::vector<Bytes> acknowledged;  // sealed datagrams the gate answered
  std::vector<Bytes> plains;        // the plain fragments the aircraft sent
  bool timeMoved = false;
  uint32_t counter = 0;
  size_t authentic = 0;  // sealed datagrams handled (fresh or replayed)
  for (size_t at = 0; at + 2 <= size;) {
    const uint8_t op = data[at];
    size_t len = data[at + 1];
    at += 2;
    if (len > size - at) len = size - at;
    const ByteView bytes(data + at, len);
    at += len;
    const size_t before = socket.sent.size();
    switch (op % 5) {
      case 0:
        (void)gate.handleDatagram(bytes, kAircraft);
        break;
      case 1: {
        plains.emplace_back(bytes.begin(), bytes.end());
        Bytes sealed = seal(bytes, ++counter);
        ++authentic;
        (void)gate.handleDatagram(sealed, kAircraft);
        if (socket.sent.size() > before) acknowledged.push_back(std::move(sealed));
        break;
      }
      case 2:
        if (acknowledged.empty()) break;
        ++authentic;
        (void)gate.handleDatagram(acknowledged[(len > 0 ? bytes[0] : 0) % acknowledged.size()], kReplayer);
        for (size_t i = before; i < socket.sent.size(); ++i)
          check(timeMoved || socket.sent[i].address != kReplayer.address);
        break;
      case 3:
        clock.at += Millis(20 * (len > 0 ? bytes[0] : 1));
        timeMoved = true;
        break;
      default: {
        if (plains.empty()) break;
        Bytes again = plains[(len > 0 ? bytes[0] : 0) % plains.size()];
        if (again.size() >= 16) {
          int64_t st = 0;
          for (int i = 7; i >= 0; --i) st = int64_t(uint64_t(st) << 8 | again[8 + size_t(i)]);
          st = int64_t(uint64_t(st) + uint64_t(len > 1 ? bytes[1] : 0) * 10'000);
          for (int i = 0; i < 8; ++i) again[8 + size_t(i)] = uint8_t(uint64_t(st) >> (8 * i));
        }
        ++authentic;
        (void)gate.handleDatagram(seal(again, ++counter), kAircraft);
        break;
      }
    }
    for (size_t i = before; i < socket.sent.size(); ++i) checkAck(socket.sent[i]);
  }
  const auto stats = gate.getStreamsStats();
  check(stats.size() == 1);
  check(stats[0].duplicates <= authentic);  // only sealed datagrams are stored
  gate.attachSocket(nullptr);
  return 0;
}
