/*
 * Seals and opens packet payloads with AES-GCM; a sealed payload is the nonce followed by the
 * cipher's output. The leading header fields go in as associated data, so opening succeeds only
 * with the values used for sealing. Packets not flagged encrypted pass through with their payload
 * as it is. encrypt() allocates a new payload, while sealDatagram() builds the whole datagram in
 * one recycled buffer.
 */
#include "varsk_transport/src/zepacket_encryptor.h"

#include <openssl/rand.h>

#include <algorithm>

#include "varsk_transport/src/frame.h"

// Requires out to hold at least kNonceSize bytes. Although const, it advances the pool without a
// lock, so calls on one encryptor must not overlap.
bool ZEPacketEncryptor::nextNonce(std::span<uint8_t> out) const {
  if (_nonceSource) return _nonceSource(out);
  // An index equal to kNoncesPerDraw means the pool is used up. A failed draw leaves the index
  // there, so the next call draws again instead of handing out zeroed entries.
  if (_nextNonce == kNoncesPerDraw) {
    if (RAND_bytes(_noncePool.data(), int(_noncePool.size())) != 1) return false;
    _nextNonce = 0;
  }
  uint8_t* nonce = _noncePool.data() + _nextNonce * AesGcmCipher::kNonceSize;
  std::copy(nonce, nonce + AesGcmCipher::kNonceSize, out.begin());
  std::fill(nonce, nonce + AesGcmCipher::kNonceSize, 0);  // never handed out twice
  ++_nextNonce;
  return true;
}

Result<ZEPacket> ZEPacketEncryptor::encrypt(const ZEPacket& packet) const {
  if (!packet.encrypted) return packet;
  Bytes sealed(packet.payload.size() + kOverhead);
  std::span<uint8_t> all(sealed);
  if (!nextNonce(all.first(AesGcmCipher::kNonceSize))) return makeInternalError("Failed to draw a random nonce");
  uint8_t aad[kAssociatedDataSize];
  writeAssociatedData(packet, aad);
  Status s = _cipher->sealInto(packet.payload, all.first(AesGcmCipher::kNonceSize), aad,
                               all.subspan(AesGcmCipher::kNonceSize));
  if (!s) return s.error();
  ZEPacket out = packet;
  out.encrypted = true;
  out.payload = SharedBytes(std::move(sealed));
  return out;
}

Result<SharedBytes> ZEPacketEncryptor::decryptPayload(const ZEPacket& packet) const {
  if (!packet.encrypted) return packet.payload;
  // Keeps the subtraction below from wrapping. Exactly kOverhead bytes is allowed and stands for
  // an empty plaintext; the inner test only picks the error text.
  if (packet.payload.size() < kOverhead) {
    if (packet.payload.size() < AesGcmCipher::kNonceSize) return makeInternalError("wrong packet size");
    return makeInternalError("Ciphertext too short");
  }
  ByteView all = packet.payload.view();
  uint8_t aad[kAssociatedDataSize];
  writeAssociatedData(packet, aad);
  std::shared_ptr<Bytes> plain = _plainBuffer.take(all.size() - kOverhead);
  Status s = _cipher->openInto(all.subspan(AesGcmCipher::kNonceSize), all.first(AesGcmCipher::kNonceSize), aad, *plain);
  // On failure only the error is returned, never the buffer's contents.
  if (!s) return s.error();
  return SharedBytes(std::shared_ptr<const Bytes>(std::move(plain)));
}

Result<ZEPacket> ZEPacketEncryptor::decrypt(const ZEPacket& packet) const {
  if (!packet.encrypted) return packet;
  Result<SharedBytes> plain = decryptPayload(packet);
  if (!plain) return plain.error();
  ZEPacket out;
  out.src = packet.src;
  out.dst = packet.dst;
  out.proto = packet.proto;
  out.reserved = packet.reserved;
  // The payload is plaintext now, so decrypting the result again returns it unchanged.
  out.encrypted = false;
  out.payload = std::move(*plain);
  return out;
}

Result<SharedBytes> ZEPacketEncryptor::sealDatagram(const ZEPacket& packet) const {
  return sealDatagram(packet, packet.payload.view());
}

// Only the header fields of packet are used; its own payload is ignored in favour of the argument.
Result<SharedBytes> ZEPacketEncryptor::sealDatagram(const ZEPacket& packet, ByteView payload) const {
  const size_t overhead = packet.encrypted ? kOverhead : 0;
  // For 100 payload bytes this takes 115, plus kOverhead when encrypted.
  std::shared_ptr<Bytes> buffer = _datagramBuffer.take(ZEPacket::kDatagramOverhead + overhead + payload.size());
  std::span<uint8_t> all(*buffer);
  if (Status s = FrameHeader{}.pack(all); !s) return s.error();
  std::span<uint8_t> header = all.subspan(FrameHeader::kSize, ZEPacket::kHeaderSize);
  // The header must be complete before sealing, which reads its first bytes as associated data.
  if (Status s = packet.packHeader(header); !s) return s.error();
  if (!packet.encrypted) {
    if (!payload.empty()) std::copy(payload.begin(), payload.end(), all.begin() + ZEPacket::kDatagramOverhead);
    return SharedBytes(std::shared_ptr<const Bytes>(std::move(buffer)));
  }
  // The payload is sealed in place behind the header; the header's first 11 bytes are
  // the associated data, exactly as writeAssociatedData() lays them out.
  std::span<uint8_t> sealed = all.subspan(ZEPacket::kDatagramOverhead);
  std::span<uint8_t> nonce = sealed.first(AesGcmCipher::kNonceSize);
  if (!nextNonce(nonce)) return makeInternalError("Failed to draw a random nonce");
  if (Status s = _cipher->sealInto(payload, nonce, header.first(kAssociatedDataSize),
                                   sealed.subspan(AesGcmCipher::kNonceSize));
      !s)
    return s.error();
  return SharedBytes(std::shared_ptr<const Bytes>(std::move(buffer)));
}
