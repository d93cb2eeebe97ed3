#pragma once
// What a registered aircraft is told: its node configuration as JSON text with a fixed
// key order, and the helpers that make its parts (the key texts, the model of a serial).
//
// Everything here carries keys: none of these texts may be logged.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varsk_transport/records/entities.h"
#include "common/errors/result.h"
#include "common/key/generator.h"

// A registration request as it arrived: the aircraft's serial and the node address of
// the link it came on.
struct RegistrationWithConnectionInfo {
  std::string nodeSerial;
  NodeAddress nodeAddress;
};


struct NodeRegistrationFinishResponse {
  std::string nodeManetAddr;       // the aircraft's node address, lower-case hexadecimal
  std::string nodeManetKey;        // its new link key, 32 upper-case hexadecimal digits
  std::string nodePublicKey;       // "ssh-ed25519 " + Base64 of 32 random bytes
  std::string nodePrivateKey;      // OpenSSH private-key block around Base64 of 64 random bytes
  std::string utmPublicKey;        // empty
  std::string utmInetAddr;         // host:telemetryPort of the station's main link
  std::string utmManetAddr;        // the station's node address, lower-case hexadecimal
  std::string firmwareUpdaterUrl;

  // node_manet_addr, node_manet_key, node_public_key, node_private_key, utm_public_key,
  // utm_inet_addr, utm_manet_addr, firmware_updater_url, in this order, compact.
  std::string toJson() const;
};

// The two key texts of a node configuration: random bytes in the textual forms of an
// Ed25519 public key and of an OpenSSH private-key block (no key pair is derived).
struct NodeKeyTexts {
  std::string publicKey;
  std::string privateKey;

  static constexpr const char* kPublicKeyType = "ssh-ed25519";
  static constexpr const char* kPrivateBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  static constexpr const char* kPrivateEnd = "-----END OPENSSH PRIVATE KEY-----";

  // From the given secure random source; its failure is an InternalError.
  static Result<NodeKeyTexts> generate(const SecureRandomFill& fill);
};

// The platform's secure random source (OpenSSL's).
SecureRandomFill systemSecureRandom();

// Serials longer than this are refused before they are looked at. A serial names a
// model and a unit in a few dozen characters; the bound keeps an untrusted text out of
// the log and off every later step.
inline constexpr size_t kMaxSerialLength = 256;

// The model part of a serial: the text before the first dot, with a following
// ".HW-SIM" or ".SW-SIM" joined to it; a dot must follow. None when it does not match,
// and for a serial longer than kMaxSerialLength. One pass over the text, no recursion.
std::optional<std::string> modelFromSerial(const std::string& serial);

// The serial as it may be logged: at most kMaxSerialLength bytes, printable ASCII (any
// other byte is shown as '?'); a longer serial ends in "... (N bytes)".
std::string serialForLog(const std::string& serial);
