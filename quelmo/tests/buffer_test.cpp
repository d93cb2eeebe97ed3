/*
 * Pins down the exact byte layout, error texts and positions of BufferReader and BufferWriter. The
 * two table tests give each row a fresh reader or writer: the read table turns results into text
 * through outcome(), so that reads of different types share one expected column, and the write
 * table compares the whole target as hex. Both check the position after failures too, because a
 * failed call keeps what its earlier steps consumed or wrote. The last test feeds the writer's
 * output to the reader to show that the two agree on the format.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "quelmo/src/buffer.h"

namespace {

// The outcome of one read as text: the value, or "error: " and the error's text.
template <typename T>
std::string outcome(const Result<T>& r) {
  if (!r.ok()) return "error: " + r.error()->format();
  std::ostringstream out;
  // The type picks the form at compile time. One-byte integers go through int, since a stream
  // would print them as characters: 0xFF has to give "255".
  if constexpr (std::is_same_v<T, Bytes>) out << "bytes:" << toHex(r.value());
  else if constexpr (std::is_same_v<T, std::string>) out << "text:" << r.value();
  else if constexpr (sizeof(T) == 1) out << int(r.value());
  else {
    // 17 significant digits tell any two doubles apart. With the default of 6, the single nearest
    // to 0.1 would print as "0.1" and hide the widening that the f32 row checks.
    out.precision(17);
    out << r.value();
  }
  return out.str();
}

// One row of the read table. The position matters most on errors: a fixed-width read that lacks
// bytes leaves it at 0, while a string or byte array whose count was read but whose content is
// short leaves it at 4, behind the count.
struct ReadCase {
  const char* name;
  Bytes input;
  std::function<std::string(BufferReader&)> read;
  std::string expected;
  size_t position;  // the reader's position afterwards
};

// The lambdas give reads of different result types one signature, so that they fit in one table.
// Rows with bytes left over, such as "bytes" with its trailing EF, show that a read stops at its
// count: 4 for the prefix and 2 of content give position 6.
TEST(BufferReader, Reads) {
  auto u8 = [](BufferReader& r) { return outcome(r.readUint8()); };
  auto i8 = [](BufferReader& r) { return outcome(r.readInt8()); };
  auto u16 = [](BufferReader& r) { return outcome(r.readUint16()); };
  auto i16 = [](BufferReader& r) { return outcome(r.readInt16()); };
  auto u32 = [](BufferReader& r) { return outcome(r.readUint32()); };
  auto i32 = [](BufferReader& r) { return outcome(r.readInt32()); };
  auto i64 = [](BufferReader& r) { return outcome(r.readInt64()); };
  auto f32 = [](BufferReader& r) { return outcome(r.readFloat32()); };
  auto f64 = [](BufferReader& r) { return outcome(r.readFloat64()); };
  auto bytes = [](BufferReader& r) { return outcome(r.readBytes()); };
  auto text = [](BufferReader& r) { return outcome(r.readString()); };
  const std::vector<ReadCase> cases = {
      {"u32 little-endian", {0x01, 0x00, 0x00, 0x00}, u32, "1", 4},
      {"u32 high byte", {0x00, 0x00, 0x00, 0x80}, u32, "2147483648", 4},
      {"i16 minus one", {0xFF, 0xFF}, i16, "-1", 2},
      {"i8 minimum", {0x80}, i8, "-128", 1},
      {"u8 maximum", {0xFF}, u8, "255", 1},
      {"u16", {0x2C, 0x01}, u16, "300", 2},
      {"i32 maximum", {0xFF, 0xFF, 0xFF, 0x7F}, i32, "2147483647", 4},
      {"u64 of 2^63 as a negative i64", {0, 0, 0, 0, 0, 0, 0, 0x80}, i64, "-9223372036854775808", 8},
      {"u64 maximum as minus one", Bytes(8, 0xFF), i64, "-1", 8},
      {"f32 one", {0x00, 0x00, 0x80, 0x3F}, f32, "1", 4},
      {"f32 widened exactly", {0xCD, 0xCC, 0xCC, 0x3D}, f32, "0.10000000149011612", 4},
      {"f64", {0, 0, 0, 0, 0, 0, 0xF8, 0xBF}, f64, "-1.5", 8},
      {"short read leaves the position", {1, 2, 3}, i64, "error: Bad state: Need 8 bytes but only 3 available", 0},
      {"read from empty input", {}, u8, "error: Bad state: Need 1 bytes but only 0 available", 0},
      {"short count prefix", {5, 0, 0}, text, "error: Bad state: Need 4 bytes but only 3 available", 0},
      {"string shorter than its count", {5, 0, 0, 0, 'a', 'b'}, text,
       "error: Bad state: Need 5 bytes but only 2 available", 4},
      {"bytes shorter than their count", {5, 0, 0, 0, 1, 2}, bytes,
       "error: Bad state: Need 5 bytes but only 2 available", 4},
      {"huge count reserves nothing", {0xFF, 0xFF, 0xFF, 0xFF, 1}, bytes,
       "error: Bad state: Need 4294967295 bytes but only 1 available", 4},
      {"empty string", {0, 0, 0, 0}, text, "text:", 4},
      {"empty bytes", {0, 0, 0, 0}, bytes, "bytes:", 4},
      {"bytes", {2, 0, 0, 0, 0xAB, 0xCD, 0xEF}, bytes, "bytes:abcd", 6},
      {"UTF-8 string", {3, 0, 0, 0, 'h', 0xC3, 0xA9, '!'}, text, "text:h\xC3\xA9", 7},
      {"four-byte UTF-8", {4, 0, 0, 0, 0xF0, 0x9F, 0x9A, 0x81}, text, "text:\xF0\x9F\x9A\x81", 8},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader only views c.input, which the table keeps alive for the whole loop.
    BufferReader r(c.input);
    // The read has to run before the position check below, which looks at its effect.
    EXPECT_EQ(c.read(r), c.expected);
    EXPECT_EQ(r.position(), c.position);
  }
}

// Unlike a short read, a text that is complete but not valid UTF-8 is consumed before the error is
// returned, so the reader stands at the next field.
TEST(BufferReader, MalformedUtf8IsAnErrorAfterTheText) {
  const std::vector<Bytes> texts = {
      {0xC3, 0x28},              // continuation byte missing
      {0x80},                    // lone continuation byte
      {0xC0, 0x80},              // overlong encoding of NUL
      {0xE0, 0x80, 0x80},        // overlong three-byte form
      {0xED, 0xA0, 0x80},        // surrogate half
      {0xF4, 0x90, 0x80, 0x80},  // beyond U+10FFFF
      {0xE2, 0x82},              // cut short
      {0xFF},                    // never valid
      {'o', 'k', 0xF8, 0x88, 0x80, 0x80, 0x80},  // five-byte form
  };
  for (const Bytes& t : texts) {
    SCOPED_TRACE(toHex(t));
    // A little-endian u32 count with only its low byte filled in, which holds for texts of up to
    // 255 bytes.
    Bytes input = {uint8_t(t.size()), 0, 0, 0};
    input.insert(input.end(), t.begin(), t.end());
    input.push_back(0x07);  // a following field
    BufferReader r(input);
    Result<std::string> s = r.readString();
    // Stops the whole test, not just this text, since error() below needs a failed result.
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error()->format().rfind("Bad state: Failed to decode UTF-8 string: ", 0), 0u) << s.error()->format();
    // For C3 28 this is 4 + 2 = 6, the index of the 07 that the next read returns.
    EXPECT_EQ(r.position(), 4 + t.size());
    EXPECT_EQ(outcome(r.readUint8()), "7");
  }
}

TEST(BufferReader, AdvanceNeverPassesTheEnd) {
  Bytes input = {1, 2, 3};
  BufferReader r(input);
  r.advance(2);
  EXPECT_EQ(r.position(), 2u);
  // The largest size_t: added plainly to position 2 it would wrap round to 1 and move the reader
  // backwards. The expected 3 shows that the step is cut to the bytes that remain.
  r.advance(size_t(-1));
  EXPECT_EQ(r.position(), 3u);
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(outcome(r.readUint8()), "error: Bad state: Need 1 bytes but only 0 available");
}

// One row of the write table. The target starts as zeros, so 00 in the hex can also mean a byte
// that was never written; the position tells the two apart.
struct WriteCase {
  const char* name;
  size_t targetSize;
  std::function<Status(BufferWriter&)> write;
  std::string error;     // empty: success
  std::string written;   // the whole target afterwards, as hex
  size_t position;
};

// Covers three rules: integers too wide for their field keep the low bits (0x1FF as u8 gives ff),
// a value that does not fit writes none of its bytes, and a failure does not undo earlier writes.
// So "abc" into 5 bytes leaves its count 03000000 and position 4, with the last byte untouched.
TEST(BufferWriter, Writes) {
  const std::vector<WriteCase> cases = {
      {"u16", 2, [](BufferWriter& w) { return w.writeUint16(300); }, "", "2c01", 2},
      {"u16 into too little", 1, [](BufferWriter& w) { return w.writeUint16(300); },
       "Bad state: Need 2 bytes but only 1 available in output buffer", "00", 0},
      {"u8 keeps the low bits", 1, [](BufferWriter& w) { return w.writeUint8(0x1FF); }, "", "ff", 1},
      {"i16 two's complement", 2, [](BufferWriter& w) { return w.writeInt16(-1); }, "", "ffff", 2},
      {"i32", 4, [](BufferWriter& w) { return w.writeInt32(-2); }, "", "feffffff", 4},
      {"u32 low bits", 4, [](BufferWriter& w) { return w.writeUint32(0x1'0000'0001ULL); }, "", "01000000", 4},
      {"u64 top bit", 8, [](BufferWriter& w) { return w.writeUint64(1ULL << 63); }, "", "0000000000000080", 8},
      {"i64", 8, [](BufferWriter& w) { return w.writeInt64(-3); }, "", "fdffffffffffffff", 8},
      {"f32 nearest single", 4, [](BufferWriter& w) { return w.writeFloat32(0.1); }, "", "cdcccc3d", 4},
      {"f64", 8, [](BufferWriter& w) { return w.writeFloat64(-1.5); }, "", "000000000000f8bf", 8},
      {"string", 7, [](BufferWriter& w) { return w.writeString("abc"); }, "", "03000000616263", 7},
      {"empty string", 4, [](BufferWriter& w) { return w.writeString(""); }, "", "00000000", 4},
      {"string that does not fit keeps its count", 5, [](BufferWriter& w) { return w.writeString("abc"); },
       "Bad state: Need 3 bytes but only 1 available in output buffer", "0300000000", 4},
      {"count that does not fit", 3, [](BufferWriter& w) { return w.writeBytes(Bytes{1}); },
       "Bad state: Need 4 bytes but only 3 available in output buffer", "000000", 0},
      {"bytes", 6, [](BufferWriter& w) { return w.writeBytes(Bytes{0xAB, 0xCD}); }, "", "02000000abcd", 6},
      {"earlier writes stay after a failure", 3,
       [](BufferWriter& w) {
         // Takes two of the three bytes as 02 01. The second write then needs 2 with 1 left, so it
         // fails and the last byte stays 00.
         Status s = w.writeUint16(0x0102);
         if (!s.ok()) return s;
         return w.writeUint16(0x0304);
       },
       "Bad state: Need 2 bytes but only 1 available in output buffer", "020100", 2},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes target(c.targetSize, 0);
    BufferWriter w(target);
    Status s = c.write(w);
    // error() is asked for only on failure; success is compared as the empty text.
    EXPECT_EQ(s.ok() ? "" : s.error()->format(), c.error);
    EXPECT_EQ(toHex(target), c.written);
    EXPECT_EQ(w.position(), c.position);
  }
}

// Writes and reads must run in the same order, as the bytes carry no field types or names. The
// fields take 1 + 2 + 4 + 8 + 8 + 8 = 31 bytes, the last 8 being the count and text of "node".
TEST(Buffers, RoundTripOfEveryWidth) {
  Bytes target(64, 0);
  BufferWriter w(target);
  ASSERT_TRUE(w.writeUint8(200).ok());
  ASSERT_TRUE(w.writeInt16(-300).ok());
  ASSERT_TRUE(w.writeUint32(4'000'000'000u).ok());
  ASSERT_TRUE(w.writeUint64(~0ULL).ok());
  ASSERT_TRUE(w.writeFloat64(3.25).ok());
  ASSERT_TRUE(w.writeString("node").ok());
  // Cut to the bytes written; with the whole target of 64, remaining() at the end would be 33 and
  // not 0.
  BufferReader r(ByteView(target).first(w.position()));
  EXPECT_EQ(*r.readUint8(), 200);
  EXPECT_EQ(*r.readInt16(), -300);
  EXPECT_EQ(*r.readUint32(), 4'000'000'000u);
  // The u64 with all bits set comes back through the signed read as -1.
  EXPECT_EQ(*r.readInt64(), -1);
  EXPECT_EQ(*r.readFloat64(), 3.25);
  EXPECT_EQ(*r.readString(), "node");
  EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace
