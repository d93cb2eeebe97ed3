#include "kelvane/registrator/node_registration.h"

#include "common/json/ordered_json.h"

#include <algorithm>

#include <QByteArray>
#include <openssl/rand.h>

std::string NodeRegistrationFinishResponse::toJson() const {
  OrderedJson json = OrderedJson::Object{
      {"node_manet_addr", nodeManetAddr},   {"node_manet_key", nodeManetKey},
      {"node_public_key", nodePublicKey},   {"node_private_key", nodePrivateKey},
      {"utm_public_key", utmPublicKey},     {"utm_inet_addr", utmInetAddr},
      {"utm_manet_addr", utmManetAddr},     {"firmware_updater_url", firmwareUpdaterUrl},
  };
  // Only strings: the writer cannot fail.
  return json.dump().value();
}

namespace {
Result<std::string> randomBase64(const SecureRandomFill& fill, size_t n) {
  QByteArray bytes(qsizetype(n), '\0');
  if (!fill || !fill(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), n)))
    return makeInternalError("Secure random source failed");
  std::string text = bytes.toBase64().toStdString();
  bytes.fill('\0');
  return text;
}
}  // namespace

Result<NodeKeyTexts> NodeKeyTexts::generate(const SecureRandomFill& fill) {
  Result<std::string> pub = randomBase64(fill, 32);
  if (!pub) return pub.error();
  Result<std::string> priv = randomBase64(fill, 64);
  if (!priv) return priv.error();
  NodeKeyTexts t;
  t.publicKey = std::string(kPublicKeyType) + " " + *pub;
  t.privateKey = std::string(kPrivateBegin) + "\n" + *priv + "\n" + kPrivateEnd;
  return t;
}

SecureRandomFill systemSecureRandom() {
  return [](std::span<uint8_t> out) {
    return out.empty() || RAND_bytes(out.data(), int(out.size())) == 1;
  };
}

std::optional<std::string> modelFromSerial(const std::string& serial) {
  if (serial.size() > kMaxSerialLength) return std::nullopt;
  const size_t dot = serial.find('.');
  // Something before the first dot, and the dot itself.
  if (dot == 0 || dot == std::string::npos) return std::nullopt;
  // A simulator suffix counts only when a dot follows it too.
  for (std::string_view suffix : {std::string_view(".HW-SIM."), std::string_view(".SW-SIM.")}) {
    if (std::string_view(serial).substr(dot, suffix.size()) == suffix) return serial.substr(0, dot + suffix.size() - 1);
  }
  return serial.substr(0, dot);
}

std::string serialForLog(const std::string& serial) {
  const size_t shown = std::min(serial.size(), kMaxSerialLength);
  std::string text;
  text.reserve(shown + 24);
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(serial[i]);
    text += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
  }
  if (serial.size() > shown) text += "... (" + std::to_string(serial.size()) + " bytes)";
  return text;
}
