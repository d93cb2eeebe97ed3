#include "varsk_transport/src/zepacket_encryptor.h"

#include <openssl/rand.h>

#include <algorithm>

#include "varsk_transport/src/frame.h"

std::array<uint8_t, ZEPacketEncryptor::kAssociatedDataSize> ZEPacketEncryptor::associatedData(const ZEPacket& p) {
  std::array<uint8_t, kAssociatedDataSize> a{};
  for (int i = 0; i < 4; ++i) a[i] = uint8_t(p.src >> (8 * i));
  for (int i = 0; i < 4; ++i) a[4 + i] = uint8_t(p.dst >> (8 * i));
  a[8] = p.proto;
  a[9] = uint8_t(p.reserved);
  a[10] = uint8_t(p.reserved >> 8);
  return a;
}

bool ZEPacketEncryptor::nextNonce(std::span<uint8_t> out) const {
  if (_nonceSource) return _nonceSource(out);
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
  auto aad = associatedData(packet);
  Status s = _cipher->sealInto(packet.payload, all.first(AesGcmCipher::kNonceSize), aad,
                               all.subspan(AesGcmCipher::kNonceSize));
  if (!s) return s.error();
  ZEPacket out = packet;
  out.encrypted = true;
  out.payload = SharedBytes(std::move(sealed));
  return out;
}

Result<ZEPacket> ZEPacketEncryptor::decrypt(const ZEPacket& packet) const {
  if (!packet.encrypted) return packet;
  if (packet.payload.size() < kOverhead) {
    if (packet.payload.size() < AesGcmCipher::kNonceSize) return makeInternalError("wrong packet size");
    return makeInternalError("Ciphertext too short");
  }
  ByteView all = packet.payload.view();
  auto aad = associatedData(packet);
  std::shared_ptr<Bytes> plain = _plainBuffer.take(all.size() - kOverhead);
  Status s = _cipher->openInto(all.subspan(AesGcmCipher::kNonceSize), all.first(AesGcmCipher::kNonceSize), aad, *plain);
  if (!s) return s.error();
  ZEPacket out;
  out.src = packet.src;
  out.dst = packet.dst;
  out.proto = packet.proto;
  out.reserved = packet.reserved;
  out.encrypted = false;
  out.payload = SharedBytes(std::shared_ptr<const Bytes>(std::move(plain)));
  return out;
}

Result<SharedBytes> ZEPacketEncryptor::sealDatagram(const ZEPacket& packet) const {
  const size_t overhead = packet.encrypted ? kOverhead : 0;
  std::shared_ptr<Bytes> buffer = _datagramBuffer.take(ZEPacket::kDatagramOverhead + overhead + packet.payload.size());
  std::span<uint8_t> all(*buffer);
  if (Status s = FrameHeader{}.pack(all); !s) return s.error();
  if (!packet.encrypted) {
    if (Status s = packet.pack(all.subspan(FrameHeader::kSize)); !s) return s.error();
    return SharedBytes(std::shared_ptr<const Bytes>(std::move(buffer)));
  }
  // The header as pack() writes it; the payload is sealed in place behind it.
  ZEPacket header = packet;
  header.payload = SharedBytes();
  if (Status s = header.pack(all.subspan(FrameHeader::kSize)); !s) return s.error();
  std::span<uint8_t> sealed = all.subspan(ZEPacket::kDatagramOverhead);
  std::span<uint8_t> nonce = sealed.first(AesGcmCipher::kNonceSize);
  if (!nextNonce(nonce)) return makeInternalError("Failed to draw a random nonce");
  auto aad = associatedData(packet);
  if (Status s = _cipher->sealInto(packet.payload, nonce, aad, sealed.subspan(AesGcmCipher::kNonceSize)); !s)
    return s.error();
  return SharedBytes(std::shared_ptr<const Bytes>(std::move(buffer)));
}
