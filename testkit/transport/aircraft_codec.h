#pragma once
// The aircraft's side of the wire formats, for tests: builds sealed datagrams as an
// aircraft sends them (data numbered per message id, requests numbered from 1,
// responses to a station request) and opens the station's datagrams.

#include <array>
#include <memory>
#include <vector>

#include "varsk_transport/src/guarantor.h"
#include "varsk_transport/src/zepacket_encryptor.h"

class AircraftCodec {
 public:
  struct Opened {
    ZEPacket packet;  // as received (sealed payload)
    std::vector<Guarantor::HeaderWithMessageInfo> messages;
  };

  AircraftCodec(NodeAddress self, NodeAddress station, std::shared_ptr<const AesGcmCipher> cipher)
      : _self(self), _station(station), _encryptor(std::move(cipher)) {}

  // One guarantor message: sequence, class, envelope.
  static Bytes guarantorMessage(uint32_t seq, MessageClass c, uint8_t id, ByteView payload);

  Bytes dataDatagram(uint8_t id, ByteView payload);
  // The request's number is returned through `number`.
  Bytes requestDatagram(uint8_t id, ByteView payload, uint32_t* number = nullptr);
  Bytes responseDatagram(uint32_t number, uint8_t id, ByteView payload);
  // Any guarantor bytes, sealed (or sent in clear when `encrypted` is false).
  Bytes seal(ByteView guarantorBytes, bool encrypted = true) const;

  // The aircraft restarted: its data and request numbering start again at 1 (its key
  // stays). What it sent before, kept by a test, is a capture of an earlier run.
  void restart() {
    _dataCounters.fill(0);
    _requestCounter = 0;
  }

  // Opens a datagram the station sent.
  Result<Opened> open(const SharedBytes& datagram) const;

  NodeAddress self() const { return _self; }
  NodeAddress station() const { return _station; }

 private:
  NodeAddress _self;
  NodeAddress _station;
  ZEPacketEncryptor _encryptor;
  std::array<uint32_t, 256> _dataCounters{};
  uint32_t _requestCounter = 0;
};
