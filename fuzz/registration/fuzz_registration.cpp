// Registration requests, and whatever else reaches the registrator's socket while pairing
// runs, through the packet handler, the opening under the pairing key, the registration
// links and their guarantors, the request decoding, the serial check and the handover
// with its answer, while runs end and start again in the middle of handovers.
//
// Input: chunks of [op u8][length u16 LE][bytes]. The node is one of four, by op >> 3;
// by op & 7:
//   0: the bytes are a whole datagram, as it came;
//   1: the bytes are a guarantor payload, sealed under the run's pairing key;
//   2: a registration request (message 53) with the bytes as its serial, sealed;
//   3: a request with message id 53 and the bytes as its payload, sealed;
//   4: time passes, bytes[0] * 100 ms (offers, resends, expiries, the time-out);
//   5: how handovers end from now on, by bytes[0] % 3: at once, failed, or held;
//   6: held handovers end, each succeeding or failing by a bit of bytes[0];
//   7: the run ends (the button, or a new configuration) or a new one starts.
//
// What must hold: handovers never overlap; links stay within their cap; every node
// configuration the station sends carries a key the owner took; the model is the text
// before the first dot, with a following simulator suffix when a dot follows it too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "varsk_transport/src/aes_cipher.h"
#include "testkit/src/fake_clock.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "common/logger/logger.h"
#include "kelvane/registrator/registrator.h"
#include "zelkora/types/manet/node_config_gen.h"
#include "zelkora/types/manet/registration_request_gen.h"
#include "zelkora/types/manet/utm_registration_msg_gen.h"

namespace {

constexpr uint32_t kStation = 285212706;
constexpr uint32_t kFirstNode = 0x0A000001;
const Endpoint kOfferDestination{"255.255.255.255", 8000};

struct Raw : Serializable {
  Bytes bytes;
  size_t serializedSize() const override { return bytes.size(); }
  Status serialize(std::span<uint8_t> target) const override {
    if (!bytes.empty()) std::memcpy(target.data(), bytes.data(), bytes.size());
    return {};
  }
  std::string toString() const override { return "Raw"; }
};

// What the owner of the registrator sees and how it answers.
struct Owner {
  enum Mode { atOnce, failing, holding };
  Mode mode = atOnce;
  int active = 0;
  std::deque<Completer<bool>> held;
  std::set<std::string> takenKeys;  // keys of the aircraft it stored and activated
};

Task<Status> handOver(std::shared_ptr<Owner> owner, RegisteredDrone drone) {
  if (++owner->active > 1) __builtin_trap();  // handovers never overlap
  bool ok = owner->mode != Owner::failing;
  if (owner->mode == Owner::holding) {
    Completer<bool> gate;
    owner->held.push_back(gate);
    Result<bool> decided = co_await gate.wait();
    ok = decided.ok() && *decided;
  }
  --owner->active;
  if (!ok) co_return Status(makeInternalError("refused"));
  owner->takenKeys.insert(drone.encryptionKey.toStdString());
  co_return Status();
}

// The registrator's socket: what it sends is kept in the harness beyond the socket's
// life, and it forgets itself there when the router drops it.
struct Socket : FakeDatagramSocket {
  Socket** seat;
  std::vector<Bytes>* log;
  Socket(Socket** s, std::vector<Bytes>* l) : seat(s), log(l) { *seat = this; }
  ~Socket() override {
    if (*seat == this) *seat = nullptr;
  }
  int64_t send(ByteView data, const std::string& address, uint16_t port) override {
    const int64_t n = FakeDatagramSocket::send(data, address, port);
    if (n == int64_t(data.size())) log->emplace_back(data.begin(), data.end());
    return n;
  }
};

struct PairingKey {
  std::array<uint8_t, 16> bytes;
  std::shared_ptr<const ZEPacketEncryptor> encryptor;
};

struct Harness {
  FakeClock clock;
  Socket* socket = nullptr;
  std::vector<Bytes> sent;
  size_t sentSeen = 0;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::unique_ptr<Registrator> registrator;
  RegistratorConfig config;
  // The pairing keys of the runs so far, newest last, as the offers told them.
  std::vector<PairingKey> keys;
  uint32_t requestNumber[4] = {};
  uint8_t randomByte = 0;

  Harness() {
    config.timeoutSeconds = 5;
    RegistratorOptions o;
    o.clock = &clock;
    o.offerDestination = kOfferDestination;
    o.maxRegistrationLinks = 3;
    o.socketFactory = [this](const UDPConfig&, bool) -> Result<std::unique_ptr<DatagramSocket>> {
      return std::unique_ptr<DatagramSocket>(std::make_unique<Socket>(&socket, &sent));
    };
    // Deterministic "random" bytes: every key differs from the one before.
    o.random = [this](std::span<uint8_t> out) {
      for (auto& b : out) b = randomByte++;
      return true;
    };
    std::shared_ptr<Owner> o2 = owner;
    registrator = std::make_unique<Registrator>([o2](RegisteredDrone d) { return handOver(o2, d); }, o);
    auto applied = registrator->applyConfig(config);
    auto started = registrator->start();
    look();
  }

  // Reads what the station sent since last time: offers give the run's key, answers are
  // checked against the keys the owner took.
  void look() {
    for (; sentSeen < sent.size(); ++sentSeen) {
      Result<ZEPacket> packet = unpackDatagram(SharedBytes::copyOf(sent[sentSeen]));
      if (!packet) __builtin_trap();  // the station sends well-formed datagrams only
      if (!packet->encrypted) {
        Guarantor::Unpacked u = Guarantor::unpack(packet->payload);
        if (!u.message) __builtin_trap();
        Decoded<UtmRegistrationMsg> offer = UtmRegistrationMsg::deserialize(u.message->messageInfo.payload.view());
        if (!offer.ok()) __builtin_trap();
        Result<std::shared_ptr<AesGcmCipher>> cipher =
            AesGcmCipher::fromKey(ByteView(offer.message->manet_key.data(), offer.message->manet_key.size()));
        if (!cipher || !*cipher) __builtin_trap();
        if (keys.empty() || keys.back().bytes != offer.message->manet_key)
          keys.push_back(PairingKey{offer.message->manet_key, std::make_shared<const ZEPacketEncryptor>(*cipher)});
        continue;
      }
      checkAnswer(*packet);
    }
  }

  void checkAnswer(const ZEPacket& packet) {
    for (const auto& key : keys) {
      Result<ZEPacket> plain = key.encryptor->decrypt(packet);
      if (!plain) continue;
      SharedBytes rest = plain->payload;
      while (!rest.empty()) {
        Guarantor::Unpacked u = Guarantor::unpack(rest);
        if (!u.message) break;
        if (u.message->messageInfo.id == NodeConfig::messageId) {
          Decoded<NodeConfig> nc = NodeConfig::deserialize(u.message->messageInfo.payload.view());
          if (!nc.ok()) __builtin_trap();
          QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(nc.message->json_config_str)).object();
          const std::string key = o.value(QLatin1String("node_manet_key")).toString().toStdString();
          // Answered only with a key whose aircraft the station took.
          if (!owner->takenKeys.count(key)) __builtin_trap();
        }
        rest = rest.slice(u.consumed);
      }
      return;
    }
  }

  void deliver(Bytes datagram, unsigned node) {
    if (!socket) return;
    socket->deliver(std::move(datagram), Endpoint{"10.0.0." + std::to_string(node + 1), uint16_t(7000 + node)});
  }

  void deliverSealed(SharedBytes guarantorBytes, unsigned node) {
    if (keys.empty()) return;
    ZEPacket p;
    p.src = kFirstNode + node;
    p.dst = kStation;
    p.encrypted = true;
    p.payload = std::move(guarantorBytes);
    Result<ZEPacket> sealed = keys.back().encryptor->encrypt(p);
    if (!sealed) __builtin_trap();
    Result<Bytes> datagram = packDatagram(*sealed);
    if (datagram) deliver(std::move(*datagram), node);
  }

  void deliverRequest(const QuelmoProtocolMessage& m, unsigned node, bool fresh) {
    if (fresh) ++requestNumber[node];
    deliverSealed(Guarantor::Header::pack(MessageClass::request, requestNumber[node], m), node);
  }
};

void checkModel(const std::string& serial) {
  std::optional<std::string> model = modelFromSerial(serial);
  const size_t dot = serial.find('.');
  const bool matches = serial.size() <= kMaxSerialLength && dot != std::string::npos && dot > 0;
  if (model.has_value() != matches) __builtin_trap();
  if (!model) return;
  if (model->size() < dot || serial.compare(0, model->size(), *model) != 0) __builtin_trap();
  if (model->size() >= serial.size() || serial[model->size()] != '.') __builtin_trap();
  if (model->size() > dot) {
    const std::string suffix = model->substr(dot);
    if (suffix != ".HW-SIM" && suffix != ".SW-SIM") __builtin_trap();
  }
  if (serialForLog(serial).size() > kMaxSerialLength + 32) __builtin_trap();
}

}  // namespace

// Error lines of rejected inputs go nowhere instead of the console.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  initLogger("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness h;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t op = data[at];
    size_t len = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
    at += 3;
    if (len > size - at) len = size - at;
    Bytes bytes(data + at, data + at + len);
    at += len;
    const unsigned node = (op >> 3) & 3;
    const uint8_t first = bytes.empty() ? 0 : bytes[0];
    switch (op & 7) {
      case 0: h.deliver(std::move(bytes), node); break;
      case 1: h.deliverSealed(SharedBytes(std::move(bytes)), node); break;
      case 2: {
        std::string serial(bytes.begin(), bytes.end());
        checkModel(serial);
        h.deliverRequest(QuelmoProtocolMessage::of(RegistrationRequest::messageId, RegistrationRequest(serial)), node,
                         first % 4 != 0);  // now and then a repeat of the last request
        break;
      }
      case 3: {
        Raw raw;
        raw.bytes = std::move(bytes);
        h.deliverRequest(QuelmoProtocolMessage::of(RegistrationRequest::messageId, std::move(raw)), node, true);
        break;
      }
      case 4: h.clock.advance(Millis(100 * int64_t(first))); break;
      case 5: h.owner->mode = Owner::Mode(first % 3); break;
      case 6: {
        auto held = std::move(h.owner->held);
        h.owner->held.clear();
        for (size_t i = 0; i < held.size(); ++i) held[i].complete(((first >> (i % 8)) & 1) != 0);
        break;
      }
      default: {
        if (first % 3 == 0) {
          auto stopped = h.registrator->stop();
        } else if (first % 3 == 1) {
          RegistratorConfig next = h.config;
          next.timeoutSeconds = 1 + first % 7;
          auto applied = h.registrator->applyConfig(next);
        } else {
          auto started = h.registrator->start();
        }
        break;
      }
    }
    h.look();
    if (h.registrator->linkCount() > 3) __builtin_trap();
    if (h.owner->active > 1) __builtin_trap();
  }
  // Everything settles: the registrator goes, then the handovers it left waiting end.
  h.registrator.reset();
  auto held = std::move(h.owner->held);
  for (auto& gate : held) gate.complete(true);
  return 0;
}
