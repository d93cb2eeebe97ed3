// Known answers for the link's sealing that owe nothing to the station's own code: the
// AES-128-GCM test cases that McGrew and Viega published with the mode ("The
// Galois/Counter Mode of Operation"), with tampered rows that must fail, and one
// sealed datagram written out byte by byte from the wire layout. The aircraft-side
// test peer seals with the station's encryptor, so a fault shared by both sides would
// pass every round trip; these cases would not.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "varsk_transport/src/aes_cipher.h"
#include "varsk_transport/src/guarantor.h"
#include "varsk_transport/src/zepacket_encryptor.h"

namespace {

Bytes hex(std::string_view text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  Bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(digit(text[i]) * 16 + digit(text[i + 1])));
  return out;
}

Bytes concat(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Published test cases 1 to 4: the AES-128 cases with a 96-bit IV.
struct GcmCase {
  const char* name;
  const char* key;
  const char* iv;
  const char* plain;
  const char* aad;
  const char* ciphertext;
  const char* tag;
};

void PrintTo(const GcmCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kKey3 = "feffe9928665731c6d6a8f9467308308";
constexpr const char* kIv3 = "cafebabefacedbaddecaf888";
constexpr const char* kPlain3 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
constexpr const char* kCipher3 =
    "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
    "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985";
constexpr const char* kAad4 = "feedfacedeadbeeffeedfacedeadbeefabaddad2";

const GcmCase kCases[] = {
    {"Case1", "00000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "58e2fccefa7e3061367f1d57a4e7455a"},
    {"Case2", "00000000000000000000000000000000", "000000000000000000000000", "00000000000000000000000000000000", "",
     "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {"Case3", kKey3, kIv3, kPlain3, "", kCipher3, "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {"Case4", kKey3, kIv3,
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
     "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     kAad4,
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
     "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091",
     "5bc94fbc3221a5db94fae95ae7121a47"},
};

// Intermediate values published with test cases 3 and 4 (same key and IV): the hash key H = E(K, 0^128), E(K, Y0) for the tag, and the GHASH of case 3.
constexpr const char* kHashKey3 = "b83b533708bf535d0aa6e52980d53b78";
constexpr const char* kTagMask3 = "3247184b3c4f69a44dbcd22887bbb418";
constexpr const char* kGhash3 = "7f1b32b81b820d02614f8895ac1d4eac";

std::shared_ptr<AesGcmCipher> cipherOf(std::string_view keyHex) {
  auto c = AesGcmCipher::fromKey(hex(keyHex));
  EXPECT_TRUE(c);
  return c ? *c : nullptr;
}

// GHASH written out from the definition of GCM (bitwise multiplication in GF(2^128) with
// the reflected bit order of GCM), to compute tags without the station's cipher.
using Block = std::array<uint8_t, 16>;

Block multiply(const Block& x, const Block& y) {
  Block z{};
  Block v = y;
  for (int i = 0; i < 128; ++i) {
    if (x[size_t(i / 8)] & (0x80 >> (i % 8)))
      for (size_t j = 0; j < 16; ++j) z[j] ^= v[j];
    const bool carry = v[15] & 1;
    for (size_t j = 15; j > 0; --j) v[j] = uint8_t((v[j] >> 1) | (v[j - 1] << 7));
    v[0] >>= 1;
    if (carry) v[0] ^= 0xe1;
  }
  return z;
}

Block ghash(ByteView hashKey, ByteView aad, ByteView ciphertext) {
  Block h{};
  std::copy(hashKey.begin(), hashKey.end(), h.begin());
  Block y{};
  auto absorb = [&](ByteView data) {
    for (size_t at = 0; at < data.size(); at += 16) {
      for (size_t j = 0; j < 16 && at + j < data.size(); ++j) y[j] ^= data[at + j];
      y = multiply(y, h);
    }
  };
  absorb(aad);
  absorb(ciphertext);
  Block lengths{};
  const uint64_t aadBits = uint64_t(aad.size()) * 8, cipherBits = uint64_t(ciphertext.size()) * 8;
  for (size_t j = 0; j < 8; ++j) {
    lengths[7 - j] = uint8_t(aadBits >> (8 * j));
    lengths[15 - j] = uint8_t(cipherBits >> (8 * j));
  }
  for (size_t j = 0; j < 16; ++j) y[j] ^= lengths[j];
  return multiply(y, h);
}

Bytes tagOf(ByteView aad, ByteView ciphertext) {
  Block g = ghash(hex(kHashKey3), aad, ciphertext);
  Bytes mask = hex(kTagMask3);
  Bytes tag(16);
  for (size_t j = 0; j < 16; ++j) tag[j] = g[j] ^ mask[j];
  return tag;
}

}  // namespace

class GcmKnownAnswerTest : public ::testing::TestWithParam<GcmCase> {};

TEST_P(GcmKnownAnswerTest, SealGivesThePublishedCiphertextAndTagAndOpenReversesIt) {
  const GcmCase& c = GetParam();
  auto cipher = cipherOf(c.key);
  ASSERT_TRUE(cipher);
  Result<Bytes> sealed = cipher->seal(hex(c.plain), hex(c.iv), hex(c.aad));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(toHex(*sealed), std::string(c.ciphertext) + c.tag);
  Result<Bytes> opened = cipher->open(concat({hex(c.ciphertext), hex(c.tag)}), hex(c.iv), hex(c.aad));
  ASSERT_TRUE(opened);
  EXPECT_EQ(toHex(*opened), c.plain);
}

INSTANTIATE_TEST_SUITE_P(PublishedAes128, GcmKnownAnswerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
// One change to a published sealing (test case 4, which has associated data) that
// opening must refuse.
struct Tamper {
  const char* name;
  std::function<void(Bytes& key, Bytes& iv, Bytes& aad, Bytes& sealed)> apply;
};

void PrintTo(const Tamper& t, std::ostream* os) { *os << t.name; }

const Tamper kTampers[] = {
    {"FirstCiphertextBit", [](Bytes&, Bytes&, Bytes&, Bytes& s) { s[0] ^= 0x01; }},
    {"LastCiphertextBit", [](Bytes&, Bytes&, Bytes&, Bytes& s) { s[s.size() - 17] ^= 0x80; }},
    {"FirstTagBit", [](Bytes&, Bytes&, Bytes&, Bytes& s) { s[s.size() - 16] ^= 0x80; }},
    {"LastTagBit", [](Bytes&, Bytes&, Bytes&, Bytes& s) { s.back() ^= 0x01; }},
    {"AadBit", [](Bytes&, Bytes&, Bytes& a, Bytes&) { a[7] ^= 0x10; }},
    {"AadDropped", [](Bytes&, Bytes&, Bytes& a, Bytes&) { a.clear(); }},
    {"AadByteAdded", [](Bytes&, Bytes&, Bytes& a, Bytes&) { a.push_back(0); }},
    {"IvBit", [](Bytes&, Bytes& iv, Bytes&, Bytes&) { iv[11] ^= 0x01; }},
    {"WrongKey", [](Bytes& k, Bytes&, Bytes&, Bytes&) { k[15] ^= 0x01; }},
    {"CiphertextTruncated", [](Bytes&, Bytes&, Bytes&, Bytes& s) { s.erase(s.begin() + 59); }},
};
}  // namespace

class GcmTamperTest : public ::testing::TestWithParam<Tamper> {};

TEST_P(GcmTamperTest, TamperedSealingFailsToOpen) {
  const GcmCase& c = kCases[3];
  Bytes key = hex(c.key), iv = hex(c.iv), aad = hex(c.aad);
  Bytes sealed = concat({hex(c.ciphertext), hex(c.tag)});
  ASSERT_TRUE(cipherOf(c.key)->open(sealed, iv, aad));  // untampered, it opens
  GetParam().apply(key, iv, aad, sealed);
  auto cipher = cipherOf(toHex(key));
  ASSERT_TRUE(cipher);
  Result<Bytes> opened = cipher->open(sealed, iv, aad);
  EXPECT_FALSE(opened);
}

INSTANTIATE_TEST_SUITE_P(PublishedAes128Case4, GcmTamperTest, ::testing::ValuesIn(kTampers),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference GHASH above is GCM's: with the published H and E(K, Y0) it gives
// the published GHASH of case 3 and the published tags of cases 3 and 4.
TEST(GcmReferenceTest, GhashReproducesThePublishedIntermediateValues) {
  Block g = ghash(hex(kHashKey3), {}, hex(kCipher3));
  EXPECT_EQ(toHex(ByteView(g.data(), g.size())), kGhash3);
  EXPECT_EQ(toHex(tagOf({}, hex(kCipher3))), kCases[2].tag);
  EXPECT_EQ(toHex(tagOf(hex(kAad4), hex(kCases[3].ciphertext))), kCases[3].tag);
}

// A sealed datagram written out field by field: frame header, packet header, nonce,
// ciphertext, tag. Under test case 3's key and IV the keystream is the published plain
// text XOR the published ciphertext, and the tag is the reference GHASH over the 11
// header bytes and the ciphertext; nothing of the station computes them. The first row
// is the datagram as the aircraft sends it; the second carries a protocol and reserved
// value that no sender uses, so that every header byte sits in a distinct place of the
// associated data.
namespace {
struct DatagramRow {
  const char* name;
  uint8_t proto;
  uint8_t reservedLow;
  uint8_t reservedHigh;
};
void PrintTo(const DatagramRow& r, std::ostream* os) { *os << r.name; }
const DatagramRow kDatagramRows[] = {{"AsTheAircraftSendsIt", 5, 0x00, 0x00}, {"EveryHeaderByteDistinct", 7, 0x01, 0x02}};
}  // namespace

class SealedDatagramKnownAnswerTest : public ::testing::TestWithParam<DatagramRow> {};

TEST_P(SealedDatagramKnownAnswerTest, StationSealsAndOpensTheDatagramWrittenOutByHand) {
  const DatagramRow& row = GetParam();
  // Guarantor message: sequence 1, class data (0), envelope of message id 0x21 with 6
  // payload bytes.
  const Bytes plain = {0x01, 0x00, 0x00, 0x00, 0x00, 0x21, 0x06, 0x00, 0x00, 0x00, 0xde, 0xad, 0xbe, 0xef, 0x10, 0x20};
  const Bytes header = {
      201,       0,    255,                   // frame: proto, src, dst
      0xf2,      0x00, 0x00, 0x0a,            // packet src 0x0A0000F2, little-endian
      0x01,      0x00, 0x00, 0x0a,            // packet dst 0x0A000001
      row.proto,                              // packet proto
      row.reservedLow, row.reservedHigh,      // reserved, little-endian
      0x01,                                   // encrypted
  };
  const Bytes nonce = hex(kIv3);
  const Bytes keystreamPlain = hex(kPlain3), keystreamCipher = hex(kCipher3);
  Bytes ciphertext(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) ciphertext[i] = plain[i] ^ keystreamPlain[i] ^ keystreamCipher[i];
  const ByteView aad = ByteView(header).subspan(3, 11);  // datagram bytes 3 to 13: not the flag
  const Bytes expected = concat({header, nonce, ciphertext, tagOf(aad, ciphertext)});
  ASSERT_EQ(expected.size(), plain.size() + 15 + 28);

  // Produces: the station's encryptor, handed the same nonce once.
  bool nonceGiven = false;
  ZEPacketEncryptor encryptor(cipherOf(kKey3), [&](std::span<uint8_t> out) {
    if (std::exchange(nonceGiven, true)) return false;  // a fixed nonce is good for one sealing only
    std::copy(nonce.begin(), nonce.end(), out.begin());
    return true;
  });
  ZEPacket packet;
  packet.src = 0x0A0000F2;
  packet.dst = 0x0A000001;
  packet.proto = row.proto;
  packet.reserved = uint16_t(row.reservedLow | (row.reservedHigh << 8));
  packet.encrypted = true;
  packet.payload = SharedBytes(plain);
  Result<ZEPacket> sealed = encryptor.encrypt(packet);
  ASSERT_TRUE(sealed);
  Result<Bytes> datagram = packDatagram(*sealed);
  ASSERT_TRUE(datagram);
  EXPECT_EQ(toHex(*datagram), toHex(expected));
  EXPECT_FALSE(encryptor.encrypt(packet)) << "sealed without a nonce";

  // Accepts: the station unpacks and opens the hand-built datagram into the message.
  Result<ZEPacket> received = unpackDatagram(SharedBytes(expected));
  ASSERT_TRUE(received);
  Result<ZEPacket> opened = encryptor.decrypt(*received);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->payload.toBytes(), plain);
  Guarantor::Unpacked message = Guarantor::unpack(opened->payload);
  ASSERT_TRUE(message.message);
  EXPECT_EQ(message.message->header.messageClass, MessageClass::data);
  EXPECT_EQ(message.message->header.sequence, 1u);
  EXPECT_EQ(message.message->messageInfo.id, 0x21);
  EXPECT_EQ(message.message->messageInfo.payload.toBytes(), (Bytes{0xde, 0xad, 0xbe, 0xef, 0x10, 0x20}));
  EXPECT_EQ(message.consumed, plain.size());
}

INSTANTIATE_TEST_SUITE_P(Aes128Case3KeyAndIv, SealedDatagramKnownAnswerTest, ::testing::ValuesIn(kDatagramRows),
                         [](const auto& info) { return std::string(info.param.name); });
