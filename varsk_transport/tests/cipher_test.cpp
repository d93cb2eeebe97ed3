/*
 * Checks the AES-GCM cipher by itself and then the packet encryptor built on it. The cipher tests
 * cover key parsing, size limits and the sealed form of an empty text; the encryptor tests cover
 * payload layout, nonce uniqueness across pool refills, which bytes are authenticated, and the
 * lifetime of reused buffers. Helpers build a cipher from a fixed key and a packet already flagged
 * encrypted, because the encryptor passes unflagged packets through. Where two encryptors must
 * produce identical bytes, a counting nonce source replaces the random one, and both must then
 * seal the same packets in the same order.
 */
#include <gtest/gtest.h>

#include <set>
#include <type_traits>

#include "varsk_transport/src/aes_cipher.h"
#include "varsk_transport/src/zepacket_encryptor.h"

namespace cipher_test {
namespace {
const char* kKeyHex = "00112233445566778899AABBCCDDEEFF";
// The cast is unchecked, so this may be used only on errors known to be an InternalError.
std::string errorText(const ErrorPtr& e) { return static_cast<const InternalError&>(*e).message(); }

std::shared_ptr<AesGcmCipher> cipher(std::string_view hex = kKeyHex) {
  auto c = AesGcmCipher::fromHexKey(hex);
  // A failed EXPECT does not return and the result is dereferenced next, so callers must pass a
  // valid key text.
  EXPECT_TRUE(c);
  return *c;
}

// The payload is plain text when the packet goes to encrypt, and stands for nonce, ciphertext and
// tag when it goes straight to decrypt.
ZEPacket packet(Bytes payload) {
  ZEPacket p;
  p.src = 0x11223344;
  p.dst = 0x55667788;
  p.reserved = 0x0102;
  p.encrypted = true;
  p.payload = SharedBytes(std::move(payload));
  return p;
}
}  // namespace

TEST(AesGcmCipherTest, KeyLengths) {
  // These lengths include both neighbours of 16 and the one just above 32, so a check that only
  // tests a range would be caught.
  for (size_t n : {0, 15, 17, 33}) {
    auto c = AesGcmCipher::fromKey(Bytes(n, 1));
    ASSERT_FALSE(c) << n;
    EXPECT_EQ(errorText(c.error()), "Invalid AES key length");
  }
  for (size_t n : {16, 24, 32}) {
    auto c = AesGcmCipher::fromKey(Bytes(n, 1));
    ASSERT_TRUE(c) << n;
    EXPECT_EQ((*c)->keySize(), n);
  }
}

TEST(AesGcmCipherTest, UpperAndLowerCaseHexGiveTheSameCipher) {
  auto upper = cipher(kKeyHex);
  auto lower = cipher("00112233445566778899aabbccddeeff");
  Bytes nonce(12, 3);
  Result<Bytes> sealed = upper->seal(Bytes{1, 2, 3}, nonce, Bytes{9});
  ASSERT_TRUE(sealed);
  Result<Bytes> opened = lower->open(*sealed, nonce, Bytes{9});
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, (Bytes{1, 2, 3}));
}

TEST(AesGcmCipherTest, MalformedHexIsRefusedWithoutEchoingTheText) {
  // In order: 18 digits (valid hex, but 9 bytes), 19 digits (odd), a non-hex last character, a
  // leading space, and an 0x prefix. The last three are 32 characters long, so it is their
  // characters and not their length that must get them refused.
  const std::string bad[] = {"001122334455667788", "0011223344556677889", "00112233445566778899AABBCCDDEEFG",
                             " 00112233445566778899AABBCCDDEEF", "0x112233445566778899AABBCCDDEEFF"};
  for (const std::string& text : bad) {
    auto c = AesGcmCipher::fromHexKey(text);
    ASSERT_FALSE(c) << text;
    std::string formatted = c.error()->format();
    // Each bad text contains at least one of these two fragments, so an error that quoted its
    // input in full would be caught for every row.
    EXPECT_EQ(formatted.find("00112233"), std::string::npos) << formatted;
    EXPECT_EQ(formatted.find("AABBCCDD"), std::string::npos) << formatted;
  }
  // A well-formed text of the wrong length decodes and is refused by length.
  EXPECT_EQ(errorText(AesGcmCipher::fromHexKey("001122334455667788").error()), "Invalid AES key length");
  EXPECT_NE(errorText(AesGcmCipher::fromHexKey("ABC").error()).find("odd"), std::string::npos);
}

TEST(AesGcmCipherTest, NonceSizeAndShortCiphertext) {
  auto c = cipher();
  EXPECT_EQ(errorText(c->seal(Bytes{1}, Bytes(11), {}).error()), "Wrong nonce size");
  // Sixteen bytes are enough for a tag, so the nonce is the only thing wrong here; the next line
  // reverses this with a valid nonce and one byte too few.
  EXPECT_EQ(errorText(c->open(Bytes(16), Bytes(13), {}).error()), "Wrong nonce size");
  EXPECT_EQ(errorText(c->open(Bytes(15), Bytes(12), {}).error()), "Ciphertext too short");
  // An empty text seals to the 16-byte tag alone. The cipher does not prepend the nonce; the
  // encryptor does that.
  Result<Bytes> empty = c->seal({}, Bytes(12), {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 16u);
  Result<Bytes> opened = c->open(*empty, Bytes(12), {});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST(ZEPacketEncryptorTest, SealedPayloadLayoutAndFreshNonces) {
  ZEPacketEncryptor enc(cipher());
  ZEPacket p = packet({});
  Result<ZEPacket> a = enc.encrypt(p);
  Result<ZEPacket> b = enc.encrypt(p);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  // 12 nonce bytes + 0 ciphertext bytes + 16 tag bytes = 28.
  EXPECT_EQ(a->payload.size(), 28u);
  EXPECT_FALSE(a->payload == b->payload);
  // The first 12 bytes are compared separately, to show that the nonces themselves differ and not
  // just what was computed from them.
  EXPECT_FALSE(Bytes(a->payload.data(), a->payload.data() + 12) == Bytes(b->payload.data(), b->payload.data() + 12));
  EXPECT_EQ(a->src, p.src);
  EXPECT_EQ(a->reserved, p.reserved);
  EXPECT_TRUE(a->encrypted);
  Result<ZEPacket> back = enc.decrypt(*a);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->payload.empty());
  // Opening clears the flag, so handing the result to decrypt again would return it unchanged.
  EXPECT_FALSE(back->encrypted);
}

TEST(ZEPacketEncryptorTest, NoncesNeverRepeatAcrossPoolRefills) {
  ZEPacketEncryptor enc(cipher());
  std::set<Bytes> nonces;
  // 3 * 512 + 5 = 1541 sealings. The pool starts out spent, so it is filled at sealings 1, 513,
  // 1025 and 1537, and the last five nonces come from a fourth draw.
  const size_t n = 3 * ZEPacketEncryptor::kNoncesPerDraw + 5;
  for (size_t i = 0; i < n; ++i) {
    Result<ZEPacket> p = enc.encrypt(packet({1}));
    ASSERT_TRUE(p);
    nonces.insert(Bytes(p->payload.data(), p->payload.data() + 12));
    EXPECT_TRUE(enc.decrypt(*p));
  }
  // The set drops duplicates, so its size equals the number of sealings only if no nonce came
  // twice.
  EXPECT_EQ(nonces.size(), n);
}

// The pool of pre-drawn nonces must have one owner: a copy (or a moved-from original)
// would hand out the same nonces under the same key.
TEST(ZEPacketEncryptorTest, CannotBeCopiedOrMoved) {
  // Deleting the copy operations also stops the compiler from declaring moves, so an rvalue
  // selects the deleted copy and all four traits are false.
  EXPECT_FALSE(std::is_copy_constructible_v<ZEPacketEncryptor>);
  EXPECT_FALSE(std::is_copy_assignable_v<ZEPacketEncryptor>);
  EXPECT_FALSE(std::is_move_constructible_v<ZEPacketEncryptor>);
  EXPECT_FALSE(std::is_move_assignable_v<ZEPacketEncryptor>);
}

// Encryptors over one cipher (the link and pairing share a key this way) never seal two
// packets under the same nonce, across several refills of their pools.
TEST(ZEPacketEncryptorTest, TwoSealingsNeverShareANonce) {
  auto shared = cipher();
  auto a = std::make_shared<const ZEPacketEncryptor>(shared);
  auto b = std::make_shared<const ZEPacketEncryptor>(shared);
  std::set<Bytes> nonces;
  // 2 * 512 + 3 = 1027 sealings for each encryptor, so both pools are filled three times. The
  // inner loop alternates between the two, which keeps them refilling in the same round.
  const size_t rounds = 2 * ZEPacketEncryptor::kNoncesPerDraw + 3;
  for (size_t i = 0; i < rounds; ++i) {
    for (const auto* enc : {a.get(), b.get()}) {
      Result<ZEPacket> p = enc->encrypt(packet({uint8_t(i)}));
      ASSERT_TRUE(p);
      EXPECT_TRUE(nonces.insert(Bytes(p->payload.data(), p->payload.data() + 12)).second) << i;
    }
  }
  EXPECT_EQ(nonces.size(), 2 * rounds);
}

TEST(ZEPacketEncryptorTest, UnencryptedPacketsPassUnchanged) {
  ZEPacketEncryptor enc(cipher());
  ZEPacket p = packet({1, 2});
  // Without the flag, decrypt must not try to open the payload: two bytes could not even hold a
  // nonce.
  p.encrypted = false;
  EXPECT_EQ(enc.encrypt(p)->payload, p.payload);
  EXPECT_EQ(enc.decrypt(p)->payload, p.payload);
}

// Every byte of the datagram from the packet header on is flipped in turn: all but the
// flag byte (datagram byte 14) must make opening fail.
TEST(ZEPacketEncryptorTest, EveryAuthenticatedByteIsProtected) {
  ZEPacketEncryptor enc(cipher());
  Result<ZEPacket> sealed = enc.encrypt(packet({10, 20, 30, 40}));
  ASSERT_TRUE(sealed);
  Result<Bytes> datagram = packDatagram(*sealed);
  ASSERT_TRUE(datagram);
  // Starts after the 3-byte frame header, which is not authenticated. With 4 payload bytes the
  // datagram has 47: packet header 3 to 13, flag 14, nonce 15 to 26, ciphertext 27 to 30, tag 31
  // to 46.
  for (size_t i = 3; i < datagram->size(); ++i) {
    Bytes d = *datagram;
    // The flag is packed as 1. Flipping its lowest bit would give 0, and the packet would pass as
    // plain without being opened; 1 ^ 2 = 3 still counts as encrypted.
    d[i] ^= (i == 14) ? 0x02 : 0x01;  // the flag stays non-zero
    Result<ZEPacket> p = unpackDatagram(SharedBytes(d));
    ASSERT_TRUE(p);
    Result<ZEPacket> opened = enc.decrypt(*p);
    Result<SharedBytes> payload = enc.decryptPayload(*p);  // what the transport opens
    if (i == 14) {
      ASSERT_TRUE(opened) << "flag byte is not authenticated";
      EXPECT_EQ(opened->payload.toBytes(), (Bytes{10, 20, 30, 40}));
      ASSERT_TRUE(payload);
      EXPECT_EQ(payload->toBytes(), (Bytes{10, 20, 30, 40}));
    } else {
      EXPECT_FALSE(opened) << "byte " << i;
      EXPECT_FALSE(payload) << "byte " << i;
    }
  }
}

TEST(ZEPacketEncryptorTest, ShortSealedPayloads) {
  ZEPacketEncryptor enc(cipher());
  // Fewer than 12 bytes cannot hold the nonce. From 12 to 27 the nonce is there, but what follows
  // (0 to 15 bytes) is shorter than the tag, so the error comes from the cipher instead.
  for (size_t n : {0, 11}) EXPECT_EQ(errorText(enc.decrypt(packet(Bytes(n))).error()), "wrong packet size") << n;
  for (size_t n : {12, 27}) EXPECT_EQ(errorText(enc.decrypt(packet(Bytes(n))).error()), "Ciphertext too short") << n;
  for (size_t n : {0, 11}) EXPECT_EQ(errorText(enc.decryptPayload(packet(Bytes(n))).error()), "wrong packet size") << n;
  for (size_t n : {12, 27})
    EXPECT_EQ(errorText(enc.decryptPayload(packet(Bytes(n))).error()), "Ciphertext too short") << n;
}

TEST(ZEPacketEncryptorTest, WrongKeyFailsToOpen) {
  ZEPacketEncryptor a(cipher());
  ZEPacketEncryptor b(cipher("FF112233445566778899AABBCCDDEEFF"));
  EXPECT_FALSE(b.decrypt(*a.encrypt(packet({1}))));
}
}  // namespace cipher_test

namespace cipher_test {
namespace {
// Nonces 1, 2, 3, ... in the first byte: two encryptors given it seal alike.
ZEPacketEncryptor::NonceSource countingNonces() {
  // The counter is held through a shared pointer because std::function copies its target: copies
  // of one source go on counting together. It is one byte wide and wraps after 255, so a source
  // suits only a short run of sealings.
  auto next = std::make_shared<uint8_t>(0);
  return [next](std::span<uint8_t> n) {
    std::fill(n.begin(), n.end(), 0);
    n[0] = ++*next;
    return true;
  };
}

// The one-pass datagram is byte for byte the packed sealed packet, and a datagram or a
// plain payload still held keeps its bytes when the next one is made.
TEST(ZEPacketEncryptorTest, SealedDatagramsAndOpenedPayloadsStayWhileHeld) {
  ZEPacketEncryptor oneStep(cipher(), countingNonces());
  ZEPacketEncryptor twoSteps(cipher(), countingNonces());
  ZEPacket plain = packet({1, 2, 3});
  plain.encrypted = false;
  // A payload, an empty payload and an unflagged packet. Both encryptors handle every row, which
  // keeps their nonce counters in step.
  for (const ZEPacket& p : {packet({10, 20, 30, 40}), packet({}), plain}) {
    Result<SharedBytes> datagram = oneStep.sealDatagram(p);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->toBytes(), *packDatagram(*twoSteps.encrypt(p)));
  }

  ZEPacketEncryptor enc(cipher());
  Result<SharedBytes> first = enc.sealDatagram(packet({1, 1, 1}));
  // A detached copy of the bytes: a second SharedBytes on the same buffer would change along with
  // it and hide an overwrite.
  const Bytes firstBytes = first->toBytes();
  Result<SharedBytes> second = enc.sealDatagram(packet({2, 2, 2}));
  EXPECT_EQ(first->toBytes(), firstBytes);

  Result<ZEPacket> openedFirst = enc.decrypt(*unpackDatagram(*first));
  Result<ZEPacket> openedSecond = enc.decrypt(*unpackDatagram(*second));
  ASSERT_TRUE(openedFirst && openedSecond);
  EXPECT_EQ(openedFirst->payload.toBytes(), (Bytes{1, 1, 1}));
  EXPECT_EQ(openedSecond->payload.toBytes(), (Bytes{2, 2, 2}));
  // A failed opening leaves a held payload as it was.
  Bytes tampered = second->toBytes();
  // The last byte belongs to the tag, so the opening fails on authentication and not on size.
  tampered.back() ^= 1;
  EXPECT_FALSE(enc.decrypt(*unpackDatagram(SharedBytes(tampered))));
  EXPECT_EQ(openedSecond->payload.toBytes(), (Bytes{2, 2, 2}));
}
}  // namespace
}  // namespace cipher_test
