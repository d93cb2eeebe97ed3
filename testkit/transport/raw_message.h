#pragma once
// A wire message whose payload is given as bytes: lets link tests and the aircraft-side
// peer send any envelope without the generated message catalogue.

#include <cstring>
#include <string>

#include "common/bytes/shared_bytes.h"
#include "quelmo/src/interfaces.h"

class RawMessage : public Serializable {
 public:
  explicit RawMessage(Bytes payload) : _payload(std::move(payload)) {}
  size_t serializedSize() const override { return _payload.size(); }
  Status serialize(std::span<uint8_t> target) const override {
    if (target.size() < _payload.size()) return makeInternalError("Bad state: buffer too small");
    if (!_payload.empty()) std::memcpy(target.data(), _payload.data(), _payload.size());
    return {};
  }
  std::string toString() const override { return "RawMessage(size: " + std::to_string(_payload.size()) + ")"; }
  const Bytes& payload() const { return _payload; }

 private:
  Bytes _payload;
};

inline QuelmoProtocolMessage rawMessage(uint8_t id, Bytes payload) {
  return QuelmoProtocolMessage::of(id, RawMessage(std::move(payload)));
}
