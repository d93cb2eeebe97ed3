#pragma once
// Seals and opens the payload of a ZEPacket under one AES-GCM cipher. Sealed payload:
// 12-byte random nonce, ciphertext, 16-byte tag. The associated data is the packet
// header without the flag: src (4), dst (4), proto (1), reserved (2), little-endian.

#include <array>
#include <functional>
#include <memory>
#include <span>

#include "varsk_transport/src/aes_cipher.h"
#include "varsk_transport/src/bincursor.h"
#include "varsk_transport/src/recycled_buffer.h"
#include "varsk_transport/src/zepacket.h"

class ZEPacketEncryptor {
 public:
  static constexpr size_t kAssociatedDataSize = 11;
  static constexpr size_t kOverhead = AesGcmCipher::kNonceSize + AesGcmCipher::kTagSize;

  // Where the nonces come from: fills the 12 bytes it is handed, or returns false when
  // it has no nonce to give (the sealing then fails). Any source but the default must
  // never give the same nonce twice under one key.
  using NonceSource = std::function<bool(std::span<uint8_t> nonce)>;

  // Without a nonce source, nonces are drawn from the secure random source.
  explicit ZEPacketEncryptor(std::shared_ptr<const AesGcmCipher> cipher, NonceSource nonces = {})
      : _cipher(std::move(cipher)), _nonceSource(std::move(nonces)) {}
  // Neither copied nor moved: the pool of drawn nonces has exactly one owner, since a
  // second one would hand out the same nonces under the same key. Share the encryptor
  // through a pointer instead.
  ZEPacketEncryptor(const ZEPacketEncryptor&) = delete;
  ZEPacketEncryptor& operator=(const ZEPacketEncryptor&) = delete;

  // A packet not flagged encrypted is returned unchanged.
  Result<ZEPacket> encrypt(const ZEPacket& packet) const;
  // A packet not flagged encrypted is returned unchanged; callers decide whether to take it.
  // The plain payload lives in a buffer the encryptor fills again for a later packet once
  // the payload and every slice of it are gone.
  Result<ZEPacket> decrypt(const ZEPacket& packet) const;
  // The payload alone of decrypt(packet), in the same buffer, for a receiver that needs
  // nothing else of the packet.
  Result<SharedBytes> decryptPayload(const ZEPacket& packet) const;
  // The whole datagram of the packet, sealed when it is flagged encrypted: the bytes of
  // packDatagram(*encrypt(packet)), written once into a buffer reused in the same way.
  Result<SharedBytes> sealDatagram(const ZEPacket& packet) const;
  // The same for the header fields of `header` (its own payload is not looked at) and
  // the given payload bytes, which need not be shared.
  Result<SharedBytes> sealDatagram(const ZEPacket& header, ByteView payload) const;

  // Writes the 11 bytes into the caller's buffer. Built in place, they are read back
  // whole: an array returned by value was put together from overlapping stack stores
  // that stalled each later load (about 10 ns a packet).
  static void writeAssociatedData(const ZEPacket& packet, std::span<uint8_t, kAssociatedDataSize> out) {
    putLe32(out.data(), packet.src);
    putLe32(out.data() + 4, packet.dst);
    out[8] = packet.proto;
    out[9] = uint8_t(packet.reserved);
    out[10] = uint8_t(packet.reserved >> 8);
  }
  const AesGcmCipher& cipher() const { return *_cipher; }

  // Nonces are drawn from the secure random source kNoncesPerDraw at a time and each is
  // used once. A draw costs about 2 us whatever its size up to a few kilobytes, so the
  // pool is large enough (6 KiB) for that to be a few ns of each sealing.
  static constexpr size_t kNoncesPerDraw = 512;

 private:
  // The next unused nonce, refilling the pool when it is spent; false when the random
  // source fails.
  bool nextNonce(std::span<uint8_t> out) const;

  std::shared_ptr<const AesGcmCipher> _cipher;
  NonceSource _nonceSource;
  mutable std::array<uint8_t, AesGcmCipher::kNonceSize * kNoncesPerDraw> _noncePool{};
  mutable size_t _nextNonce = kNoncesPerDraw;
  mutable RecycledBuffer _plainBuffer;
  mutable RecycledBuffer _datagramBuffer;
};
