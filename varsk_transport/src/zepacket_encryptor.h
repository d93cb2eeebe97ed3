#pragma once
// Seals and opens the payload of a ZEPacket under one AES-GCM cipher. Sealed payload:
// 12-byte random nonce, ciphertext, 16-byte tag. The associated data is the packet
// header without the flag: src (4), dst (4), proto (1), reserved (2), little-endian.

#include <array>
#include <memory>

#include "aes_cipher.h"
#include "zepacket.h"

class ZEPacketEncryptor {
 public:
  static constexpr size_t kAssociatedDataSize = 11;
  static constexpr size_t kOverhead = AesGcmCipher::kNonceSize + AesGcmCipher::kTagSize;

  explicit ZEPacketEncryptor(std::shared_ptr<const AesGcmCipher> cipher) : _cipher(std::move(cipher)) {}

  // A packet not flagged encrypted is returned unchanged.
  Result<ZEPacket> encrypt(const ZEPacket& packet) const;
  // A packet not flagged encrypted is returned unchanged; callers decide whether to take it.
  Result<ZEPacket> decrypt(const ZEPacket& packet) const;

  static std::array<uint8_t, kAssociatedDataSize> associatedData(const ZEPacket& packet);
  const AesGcmCipher& cipher() const { return *_cipher; }

  // Nonces are drawn from the secure random source kNoncesPerDraw at a time (each draw
  // has a fixed cost far above that of its bytes) and each is used once.
  static constexpr size_t kNoncesPerDraw = 32;

 private:
  // The next unused nonce, refilling the pool when it is spent; false when the random
  // source fails.
  bool nextNonce(std::span<uint8_t> out) const;

  std::shared_ptr<const AesGcmCipher> _cipher;
  mutable std::array<uint8_t, AesGcmCipher::kNonceSize * kNoncesPerDraw> _noncePool{};
  mutable size_t _nextNonce = kNoncesPerDraw;
};
