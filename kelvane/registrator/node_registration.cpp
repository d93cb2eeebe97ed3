#include "node_registration.h"

#include "json/ordered_json.h"

#include <regex>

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
  static const std::regex pattern(R"(^([^.]+(?:\.[HS]W-SIM)?)\.)");
  std::smatch m;
  if (!std::regex_search(serial, m, pattern)) return std::nullopt;
  return m[1].str();
}
