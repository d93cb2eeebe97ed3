/*
 * Checks the small value types of the transport and the byte reader and writer under its packet
 * formats. Addresses and endpoints must compare and hash by value, since they serve as keys of
 * unordered containers. The writer and the cursor are held to little-endian order and to sharing
 * bytes instead of copying them where that is possible.
 */
#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

#include "varsk_transport/src/bincursor.h"
#include "varsk_transport/src/binwriter.h"
#include "varsk_transport/records/entities.h"

TEST(NodeAddressTest, TextFormIsBareLowerCaseHex) {
  // Leading zeros are dropped, so 0x00ABCDEF gives six digits, while zero itself still gives one.
  const std::pair<uint32_t, const char*> cases[] = {{0, "0"}, {31, "1f"}, {0xFFFFFFFF, "ffffffff"}, {0x00ABCDEF, "abcdef"}};
  for (auto [value, text] : cases) EXPECT_EQ(NodeAddress(value).toString(), text);
}

TEST(NodeAddressTest, EqualValuesAreOneKey) {
  std::unordered_map<NodeAddress, int> m;
  m[NodeAddress(7)] = 1;
  m[NodeAddress(7)] = 2;
  m[NodeAddress(8)] = 3;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at(NodeAddress(7)), 2);
}

TEST(EndpointTest, SameAddressTextAndPortAreEqual) {
  Endpoint a{std::string("127.0.0.1"), 4000};
  Endpoint b{std::string("127.0.") + "0.1", 4000};
  EXPECT_EQ(a, b);
  // a and b collapse into one entry and the other port adds a second, so hash and equality must
  // both take in the port.
  std::unordered_set<Endpoint> s{a, b, Endpoint{"127.0.0.1", 4001}};
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(a.toString(), "127.0.0.1:4000");
}

TEST(PeerStatsTest, CopyIsDetachedAndLabelsAreInFieldOrder) {
  PeerStats s;
  s.dataSent = 3;
  PeerStats c = s.copy();
  s.dataSent = 4;
  s.resets = 1;
  s.dataOtherNumbering = 2;
  EXPECT_EQ(c.dataSent, 3);
  EXPECT_EQ(c.resets, 0);
  auto l = s.labelled();
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l.front(), (std::pair<std::string, int64_t>{"Data sent", 4}));
  // Labels are checked by position, so a counter inserted in the middle of the list shifts these
  // indexes.
  EXPECT_EQ(l[3].first, "Data order");
  EXPECT_EQ(l[10], (std::pair<std::string, int64_t>{"Resets", 1}));
  EXPECT_EQ(l.back(), (std::pair<std::string, int64_t>{"Other numbering", 2}));
}

TEST(UdpTrafficCountersTest, AddsReturnNewValues) {
  UdpTrafficCounters z = UdpTrafficCounters::zero();
  // Each call returns a new value, so the chain adds up to 10 + 5 = 15 inbound while z stays zero.
  UdpTrafficCounters a = z.addInbound(10).addOutbound(3).addInbound(5);
  EXPECT_EQ(z, UdpTrafficCounters());
  EXPECT_EQ(a.inboundBytes(), 15);
  EXPECT_EQ(a.outboundBytes(), 3);
}

TEST(BinWriterTest, LittleEndianAndChunks) {
  BinWriter w;
  w.u32(258);
  w.u8(5);
  EXPECT_EQ(w.build().toBytes(), (Bytes{2, 1, 0, 0, 5}));
  EXPECT_TRUE(BinWriter().build().empty());

  SharedBytes chunk(Bytes{9, 8, 7});
  BinWriter single;
  single.bytes(chunk);
  SharedBytes built = single.build();
  EXPECT_EQ(built.data(), chunk.data());  // the chunk itself, not a copy

  BinWriter mixed;
  mixed.u16(0xABCD);
  mixed.bytes(chunk);
  // Only the low byte is kept: 0x1FF is written as 0xFF. The length is 2 + 3 + 1 = 6.
  mixed.u8(0x1FF);
  EXPECT_EQ(mixed.length(), 6u);
  EXPECT_EQ(mixed.build().toBytes(), (Bytes{0xCD, 0xAB, 9, 8, 7, 0xFF}));
}

TEST(BinCursorTest, ShortReadsGiveNoneAndKeepThePosition) {
  BinCursor c(SharedBytes(Bytes{1, 2, 3}));
  EXPECT_FALSE(c.u32().has_value());
  EXPECT_EQ(c.position(), 0u);
  EXPECT_EQ(c.u8(), 1);
  // Two bytes are left, too few for u32. The failed read consumes neither, so the u16 below still
  // gets 2 and 3, giving 0x0302.
  EXPECT_FALSE(c.u32().has_value());
  EXPECT_EQ(c.u16(), 0x0302);
  EXPECT_FALSE(c.u8().has_value());
  EXPECT_TRUE(c.peekRemaining().empty());
}

TEST(BinCursorTest, PeekRemainingSharesTheInput) {
  SharedBytes in(Bytes{0x78, 0x56, 0x34, 0x12, 0xEE});
  BinCursor c(in);
  EXPECT_EQ(c.u32(), 0x12345678u);
  SharedBytes rest = c.peekRemaining();
  EXPECT_EQ(rest.data(), in.data() + 4);
  EXPECT_EQ(c.position(), 4u);
}
