#pragma once
// AES-GCM with the link's sizes: 16-, 24- or 32-byte keys, 12-byte nonces, 16-byte tags.
// The key lives only inside the OpenSSL contexts (the copy handed in is not kept) and has
// no text form: nothing here logs or prints it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

// Strict hexadecimal decoder: two digits per byte, upper or lower case, nothing else
// accepted. Its error names the kind of fault and the position, never the text itself.
Result<Bytes> decodeHexStrict(std::string_view text);

class AesGcmCipher {
 public:
  static constexpr size_t kNonceSize = 12;
  static constexpr size_t kTagSize = 16;

  static Result<std::shared_ptr<AesGcmCipher>> fromKey(ByteView key);
  static Result<std::shared_ptr<AesGcmCipher>> fromHexKey(std::string_view hexText);

  ~AesGcmCipher();
  AesGcmCipher(const AesGcmCipher&) = delete;
  AesGcmCipher& operator=(const AesGcmCipher&) = delete;

  // Key length in bytes (16, 24 or 32).
  size_t keySize() const { return _keySize; }

  // Ciphertext followed by the 16-byte tag.
  Result<Bytes> seal(ByteView plain, ByteView nonce, ByteView associatedData) const;
  // Writes ciphertext and tag (plain.size() + 16 bytes) into out. Used by the encryptor
  // to seal straight into a packet payload.
  Status sealInto(ByteView plain, ByteView nonce, ByteView associatedData, std::span<uint8_t> out) const;
  // Input is ciphertext followed by the tag; the plain bytes in a new array.
  Result<Bytes> open(ByteView sealed, ByteView nonce, ByteView associatedData) const;
  // Writes the plain bytes (sealed.size() - 16) into out; on a failed check out is wiped.
  Status openInto(ByteView sealed, ByteView nonce, ByteView associatedData, std::span<uint8_t> out) const;

 private:
  struct Contexts;
  AesGcmCipher(std::unique_ptr<Contexts> ctx, size_t keySize);

  std::unique_ptr<Contexts> _ctx;  // encrypt and decrypt contexts, key already set
  size_t _keySize;
};
