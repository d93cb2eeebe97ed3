/*
 * Checks the envelope, the Serializable contract and the Decoded result with small hand-written
 * wire types. Some go only outwards, to compare envelope bytes with fixed hex; Sample and Triple
 * also have a deserialize, which reads the fields in the order serialize wrote them. The round
 * trip takes the full path: a message is put in an envelope, split by MessageInfoParser, decoded
 * from the payload and encoded again. The last tests check what Decoded reports for surplus, short
 * and malformed input.
 */
#include <gtest/gtest.h>

#include "common/message/message_info.h"
#include "quelmo/src/interfaces.h"

namespace {

// A small wire type written the way generated messages are: a u8, a u16, a u64 field
// held in an i64 and a string.
struct Sample : Serializable {
  uint8_t kind = 0;
  uint16_t count = 0;
  int64_t big = 0;  // u64 on the wire
  std::string name;

  // The 4 is the string's count prefix. With the name "vtol" the sum is 19.
  size_t serializedSize() const override { return 1 + 2 + 8 + 4 + name.size(); }
  Status serialize(std::span<uint8_t> target) const override {
    BufferWriter w(target);
    if (Status s = w.writeUint8(kind); !s) return s;
    if (Status s = w.writeUint16(count); !s) return s;
    if (Status s = w.writeUint64(uint64_t(big)); !s) return s;
    return w.writeString(name);
  }
  std::string toString() const override {
    return "Sample(kind: " + std::to_string(kind) + ", count: " + std::to_string(count) +
           ", big: " + std::to_string(big) + ", name: " + name + ")";
  }
  static Decoded<Sample> deserialize(ByteView bytes) {
    BufferReader r(bytes);
    Sample m;
    auto kind = r.readUint8();
    if (!kind) return Decoded<Sample>::failure(kind.error());
    auto count = r.readUint16();
    if (!count) return Decoded<Sample>::failure(count.error());
    auto big = r.readInt64();
    if (!big) return Decoded<Sample>::failure(big.error());
    auto name = r.readString();
    if (!name) return Decoded<Sample>::failure(name.error());
    // Fields are filled in only once every read has succeeded; a failure above returns no message
    // at all.
    m.kind = *kind;
    m.count = *count;
    m.big = *big;
    m.name = std::move(name).value();
    // The position after the last field is the number of bytes consumed, whatever follows them in
    // the input.
    return {std::move(m), r.position(), nullptr};
  }
};

// A fixed-size three-byte type.
struct Triple : Serializable {
  uint8_t a = 0;
  uint16_t b = 0;
  size_t serializedSize() const override { return 3; }
  Status serialize(std::span<uint8_t> target) const override {
    BufferWriter w(target);
    if (Status s = w.writeUint8(a); !s) return s;
    return w.writeUint16(b);
  }
  std::string toString() const override { return "Triple"; }
  static Decoded<Triple> deserialize(ByteView bytes) {
    BufferReader r(bytes);
    Triple t;
    auto a = r.readUint8();
    if (!a) return Decoded<Triple>::failure(a.error());
    auto b = r.readUint16();
    if (!b) return Decoded<Triple>::failure(b.error());
    t.a = *a;
    t.b = *b;
    return {t, r.position(), nullptr};
  }
};

// Serializes nothing, like a field-less request.
struct Empty : Serializable {
  size_t serializedSize() const override { return 0; }
  Status serialize(std::span<uint8_t>) const override { return {}; }
  std::string toString() const override { return "Empty()"; }
};

// Claims more bytes than it writes.
struct Short : Serializable {
  size_t serializedSize() const override { return 4; }
  Status serialize(std::span<uint8_t> target) const override {
    BufferWriter w(target);
    // Writes EF BE and leaves the other two claimed bytes as the caller set them.
    return w.writeUint16(0xBEEF);
  }
  std::string toString() const override { return "Short()"; }
};

// A heartbeat-sized payload: 8 bytes.
struct Eight : Serializable {
  size_t serializedSize() const override { return 8; }
  Status serialize(std::span<uint8_t> target) const override {
    BufferWriter w(target);
    // Chosen so that the little-endian bytes come out as 01 to 08 in order.
    return w.writeInt64(0x0807060504030201);
  }
  std::string toString() const override { return "Eight()"; }
};

TEST(QuelmoProtocolMessage, EnvelopeBytes) {
  struct Case {
    const char* name;
    QuelmoProtocolMessage message;
    std::string hex;
  };
  // The header follows the claimed size, not the bytes written: Short gives fe, then 04000000,
  // then efbe and two zeros. An empty payload still has the full header of five bytes.
  const Case cases[] = {
      {"heartbeat-sized", QuelmoProtocolMessage::of(1, Eight{}), "01080000000102030405060708"},
      {"empty payload", QuelmoProtocolMessage::of(44, Empty{}), "2c00000000"},
      {"short writer leaves zeros", QuelmoProtocolMessage::of(0xFE, Short{}), "fe04000000efbe0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toHex(c.message.serialize()), c.hex);
  }
}

// A borrowed envelope writes the caller's message as it stands at serialization, byte for
// byte as an owning one, and holds no share of it.
TEST(QuelmoProtocolMessage, BorrowedEnvelopeWritesTheCallersMessage) {
  Sample s;
  s.kind = 3;
  s.count = 70;
  s.name = "quad";
  QuelmoProtocolMessage borrowed = QuelmoProtocolMessage::borrowing(30, s);
  EXPECT_EQ(&borrowed.message(), &s);
  // The pointer is not null, yet it owns nothing, so its count is 0 and s has to outlive the
  // envelope.
  EXPECT_EQ(borrowed.messagePtr().use_count(), 0);
  // Changed after borrowing: the borrowed envelope has to write 71, as does the owning one, which
  // copies s only on the next line.
  s.count = 71;
  EXPECT_EQ(toHex(borrowed.serialize()), toHex(QuelmoProtocolMessage::of(30, s).serialize()));
}

TEST(QuelmoProtocolMessage, RoundTripThroughTheParserAndTheDecoder) {
  Sample s;
  s.kind = 7;
  s.count = 513;
  // Only the top bit is set, the smallest u64 that turns negative in an i64.
  s.big = int64_t(1ULL << 63);
  s.name = "vtol";
  // Declared outside the block so that it is still there when the received buffer and the parse
  // result are gone.
  MessageInfo info;
  {
    // The parsed payload shares its bytes: it outlives the buffer it was parsed from.
    SharedBytes received(QuelmoProtocolMessage::of(30, s).serialize());
    ParsedMessage parsed = MessageInfoParser::parse(received);
    ASSERT_TRUE(parsed.info);
    // 19 payload bytes and the 5 of the header make 24.
    EXPECT_EQ(parsed.consumed, s.serializedSize() + 5);
    info = std::move(*parsed.info);
  }
  EXPECT_EQ(info.id, 30);
  EXPECT_EQ(info.size, s.serializedSize());
  Decoded<Sample> d = Sample::deserialize(info.payload);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.consumed, info.payload.size());
  // A u64 of 2^63 or more reads back negative, and its text form shows that number.
  EXPECT_EQ(d.message->toString(), "Sample(kind: 7, count: 513, big: -9223372036854775808, name: vtol)");
  // Encoding the decoded message again must give the same payload, which shows that no field was
  // lost or changed.
  EXPECT_EQ(serializeToBytes(*d.message), info.payload.toBytes());
}

TEST(Decoded, FixedSizeTypeConsumesOnlyItsBytes) {
  const Bytes five = {1, 2, 3, 4, 5};
  Decoded<Triple> ok = Triple::deserialize(five);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.consumed, 3u);
  // Bytes 02 03 with the low one first; the 4 and 5 behind them are ignored.
  EXPECT_EQ(ok.message->b, 0x0302);

  // Enough for the u8 but not for the u16 after it. The byte already read does not count: consumed
  // is 0, and the error names the 1 byte left, not the 2 given.
  const Bytes two = {1, 2};
  Decoded<Triple> bad = Triple::deserialize(two);
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(bad.message);
  EXPECT_EQ(bad.consumed, 0u);
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->format(), "Bad state: Need 2 bytes but only 1 available");
}

TEST(Decoded, MalformedTextFailsTheWholeMessage) {
  // Kind 7, count 513 (01 02), eight zero bytes for big, then a text of count 2 whose C3 lacks its
  // continuation byte. The three good fields before it are dropped with the rest.
  Bytes payload = {7, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xC3, 0x28};
  Decoded<Sample> d = Sample::deserialize(payload);
  EXPECT_FALSE(d.ok());
  EXPECT_EQ(d.consumed, 0u);
  EXPECT_EQ(d.error->format().rfind("Bad state: Failed to decode UTF-8 string: ", 0), 0u);
}

}  // namespace
