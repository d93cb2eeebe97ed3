/*
 * Makes a key of 32 upper-case hex digits from 16 random bytes, or an error if the source fails.
 * The overload without arguments feeds OpenSSL's RAND_bytes to the other and adds OpenSSL's reason
 * to the error.
 */
#include "common/key/generator.h"

#include <array>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

namespace {

std::string openSslErrorText() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "no error detail";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

Result<std::string> generateKey(const SecureRandomFill& fill) {
  std::array<uint8_t, 16> bytes{};
  if (!fill || !fill(bytes)) {
    // A failed fill may have written some bytes, so they are wiped here too.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return makeInternalError("Secure random source failed; no key generated");
  }
  static const char* digits = "0123456789ABCDEF";
  std::string key;
  key.reserve(32);
  for (uint8_t b : bytes) {
    key += digits[b >> 4];
    key += digits[b & 0xF];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

Result<std::string> generateKey() {
  std::string why;
  Result<std::string> key = generateKey([&why](std::span<uint8_t> out) {
    // ERR_get_error takes the oldest queued entry, so without this an earlier failure could be
    // named as the reason.
    ERR_clear_error();
    if (RAND_bytes(out.data(), int(out.size())) == 1) return true;
    why = openSslErrorText();
    return false;
  });
  if (!key.ok()) return makeInternalError("Secure random source failed (" + why + "); no key generated");
  return key;
}
