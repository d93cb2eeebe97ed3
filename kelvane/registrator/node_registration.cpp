#include "node_registration.h"

#include <regex>

#include <QByteArray>
#include <openssl/rand.h>

OrderedJsonObjectWriter& OrderedJsonObjectWriter::add(std::string_view key, std::string_view value) {
  _members.emplace_back(std::string(key), std::string(value));
  return *this;
}

std::string OrderedJsonObjectWriter::text() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : _members) {
    if (!first) out += ',';
    first = false;
    out += quote(key);
    out += ':';
    out += quote(value);
  }
  out += '}';
  return out;
}

std::string OrderedJsonObjectWriter::quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string NodeRegistrationFinishResponse::toJson() const {
  OrderedJsonObjectWriter w;
  w.add("node_manet_addr", nodeManetAddr)
      .add("node_manet_key", nodeManetKey)
      .add("node_public_key", nodePublicKey)
      .add("node_private_key", nodePrivateKey)
      .add("utm_public_key", utmPublicKey)
      .add("utm_inet_addr", utmInetAddr)
      .add("utm_manet_addr", utmManetAddr)
      .add("firmware_updater_url", firmwareUpdaterUrl);
  return w.text();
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
