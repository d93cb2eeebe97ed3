/*
 * Checks the two nested headers of a datagram, the 3-byte frame header and the 12-byte packet
 * header, and the shared byte slices that carry the payload. Packing is compared with bytes
 * written out by hand. Unpacking is checked for its size limits, for accepting any field values,
 * and for handing out payloads that point into the datagram instead of copying it. Passing a
 * datagram by move gives up the caller's reference even when unpacking fails.
 */
#include <gtest/gtest.h>

#include "varsk_transport/src/frame.h"
#include "varsk_transport/src/zepacket.h"

namespace {
// The bytes within each multi-byte field differ, so a wrong byte order shows up in the packed
// result.
ZEPacket packet(SharedBytes payload = SharedBytes(Bytes{})) {
  ZEPacket p;
  p.src = 0x01020304;
  p.dst = 0xA0B0C0D0;
  p.proto = 5;
  p.reserved = 0x1234;
  p.encrypted = true;
  p.payload = std::move(payload);
  return p;
}
std::string errorText(const ErrorPtr& e) { return static_cast<const InternalError&>(*e).message(); }
}  // namespace

TEST(FrameTest, PackNeedsThreeBytes) {
  Bytes small(2);
  Status s = FrameHeader{}.pack(small);
  ASSERT_FALSE(s);
  EXPECT_EQ(errorText(s.error()), "buffer is too small for frame header");
}

TEST(FrameTest, UnpackKeepsAnyBytesAndSharesThePayload) {
  SharedBytes in(Bytes{7, 8, 9, 1, 2});
  Result<Frame> f = FrameHeader::unpack(in);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->header.proto, 7);
  EXPECT_EQ(f->header.src, 8);
  EXPECT_EQ(f->header.dst, 9);
  // The payload begins right after the three header bytes, in the input's own storage.
  EXPECT_EQ(f->payload.data(), in.data() + 3);
  EXPECT_EQ(f->toString(), "<Frame src=8 dst=9 proto=7 len=2 payload=[1, 2]>");
}

TEST(ZEPacketTest, EmptyPayloadPacksIntoFifteenBytes) {
  Result<Bytes> d = packDatagram(packet());
  ASSERT_TRUE(d);
  // Frame proto, src and dst, then src, dst, proto and reserved of the packet in little-endian
  // order, then the flag: 3 + 4 + 4 + 1 + 2 + 1 = 15.
  EXPECT_EQ(*d, (Bytes{201, 0, 255, 4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0, 5, 0x34, 0x12, 1}));
}

TEST(ZEPacketTest, RoundTripKeepsEveryField) {
  ZEPacket p = packet(SharedBytes(Bytes{1, 2, 3}));
  p.encrypted = false;
  Result<Bytes> d = packDatagram(p);
  ASSERT_TRUE(d);
  Result<ZEPacket> back = unpackDatagram(SharedBytes(*d));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->src, p.src);
  EXPECT_EQ(back->dst, p.dst);
  EXPECT_EQ(back->proto, p.proto);
  EXPECT_EQ(back->reserved, p.reserved);
  EXPECT_FALSE(back->encrypted);
  EXPECT_EQ(back->payload, p.payload);
}

TEST(ZEPacketTest, DatagramSizesAndTheirErrors) {
  struct Case {
    size_t size;
    const char* error;  // nullptr: accepted
  };
  // Below 3 bytes the frame header is incomplete; from 3 to 14 the frame is read but fewer than 12
  // bytes remain for the packet header. 15 is the smallest datagram accepted, with an empty
  // payload.
  const Case cases[] = {{0, "wrong frame size"},  {2, "wrong frame size"},  {3, "wrong packet size"},
                        {14, "wrong packet size"}, {15, nullptr},           {16, nullptr}};
  // Each datagram is read in place, handed over by move (which leaves the input empty, an
  // error too), and by move into a packet of the caller's (left as it was on an error);
  // every way the payload shares the datagram's bytes.
  enum Form { copied, moved, into };
  for (const Case& c : cases) {
    for (const Form form : {copied, moved, into}) {
      SharedBytes in(Bytes(c.size, 0));
      // Taken before the move, which leaves in empty; the payload's address is compared with it
      // below.
      const uint8_t* bytes = in.data();
      ZEPacket kept = packet(SharedBytes(Bytes{9}));
      Result<ZEPacket> r = form == copied ? unpackDatagram(in)
                           : form == moved ? unpackDatagram(std::move(in))
                                           : [&]() -> Result<ZEPacket> {
                                               if (Status s = unpackDatagramInto(std::move(in), kept); !s) return s.error();
                                               return kept;
                                             }();
      EXPECT_EQ(in.size(), form == copied ? c.size : 0) << c.size << " form " << form;
      if (c.error) {
        ASSERT_FALSE(r) << c.size;
        EXPECT_EQ(errorText(r.error()), c.error) << c.size;
        // Matters for the into form, the one that is given kept: a refused datagram must leave the
        // caller's packet untouched.
        EXPECT_EQ(kept.src, 0x01020304u) << c.size;
        EXPECT_EQ(kept.payload.toBytes(), Bytes{9}) << c.size;
      } else {
        ASSERT_TRUE(r) << c.size;
        EXPECT_EQ(r->payload.size(), c.size - 15);
        EXPECT_EQ(r->payload.data(), bytes + 15) << c.size << " form " << form;
        EXPECT_EQ(r->src, 0u) << c.size;
      }
    }
  }
}

// A slice taken by move keeps the storage and clamps as a copied slice does.
TEST(SharedBytesTest, SliceByMoveTakesTheStorageOverAndClamps) {
  struct Case {
    size_t offset, length, size;
  };
  // The whole, a middle part, a length cut to the 5 - 3 = 2 bytes left, and an offset past the
  // end, which gives an empty slice.
  for (const Case& c : {Case{0, 5, 5}, Case{2, 2, 2}, Case{3, 99, 2}, Case{9, 1, 0}}) {
    SharedBytes whole(Bytes{1, 2, 3, 4, 5});
    const SharedBytes copied = whole.slice(c.offset, c.length);
    // Must be read before the move, after which whole reports 0.
    const size_t capacity = whole.storageBytes();
    SharedBytes moved = std::move(whole).slice(c.offset, c.length);
    EXPECT_EQ(moved, copied) << c.offset;
    EXPECT_EQ(moved.size(), c.size) << c.offset;
    EXPECT_EQ(moved.data(), copied.data()) << c.offset;
    // The size reported is that of the whole storage, not of the slice, so even the empty slice
    // still holds all of it.
    EXPECT_EQ(moved.storageBytes(), capacity) << c.offset;
    EXPECT_TRUE(whole.empty()) << c.offset;
    EXPECT_EQ(whole.storageBytes(), 0u) << c.offset;
  }
}

TEST(ZEPacketTest, NoHeaderFieldIsValidated) {
  // Frame header 0, 77, 3; packet src 1; dst all ones; proto 99; reserved 0; flag 2; one payload
  // byte, 42.
  Bytes d = {0, 77, 3, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 99, 0, 0, 2, 42};
  Result<ZEPacket> r = unpackDatagram(SharedBytes(d));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->encrypted);  // any non-zero flag byte
  EXPECT_EQ(r->proto, 99);
  EXPECT_EQ(r->dst, 0xFFFFFFFFu);
}

TEST(ZEPacketTest, PackIntoShortTargetFails) {
  ZEPacket p = packet(SharedBytes(Bytes{1, 2}));
  // Packing a packet alone writes no frame header: 12 header bytes + 2 payload bytes = 14, so 13
  // is one byte short.
  Bytes target(13);
  Status s = p.pack(target);
  ASSERT_FALSE(s);
  EXPECT_EQ(errorText(s.error()), "can't pack zepacket, input buffer is too short");
}

TEST(ZEPacketTest, TextForm) {
  ZEPacket p;
  p.src = 1;
  p.dst = 0xABCDEF12;
  p.payload = SharedBytes(Bytes{10, 200});
  // proto=5 and encrypted=false are the defaults of ZEPacket, as neither is set above. Addresses
  // are padded to eight digits here.
  EXPECT_EQ(p.toString(), "<ZEPacket src=0x00000001 dst=0xabcdef12 proto=5 len=2 payload=[10, 200] encrypted=false>");
}
