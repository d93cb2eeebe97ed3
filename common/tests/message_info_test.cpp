/*
 * Checks the envelope parser on two envelopes laid end to end and on input that ends too early, by
 * the info it gives and the bytes it says it consumed.
 */
#include <gtest/gtest.h>

#include "common/message/message_info.h"

TEST(MessageInfoParser, ParsesEnvelopesBackToBack) {
  Bytes a = makeEnvelope(1, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  Bytes b = makeEnvelope(9, Bytes{0xAA, 0xBB});
  // One byte of id, four of length and 8 of payload make 13; the two-byte payload of b makes 7.
  ASSERT_EQ(a.size(), 13u);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  SharedBytes input(both);
  auto first = MessageInfoParser::parse(input);
  ASSERT_TRUE(first.info);
  EXPECT_EQ(first.consumed, 13u);
  EXPECT_EQ(first.info->toString(), "<MessageInfoV2 id=1 payloadLength=8 size=8>");
  auto second = MessageInfoParser::parse(input.slice(13));
  ASSERT_TRUE(second.info);
  EXPECT_EQ(second.consumed, 7u);
  EXPECT_EQ(MessageInfoParser::parseAll(input).size(), 2u);
}

TEST(MessageInfoParser, RejectsShortInput) {
  EXPECT_FALSE(MessageInfoParser::parse(SharedBytes(Bytes{1, 0, 0, 0})).info);
  Bytes head = {1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 10 announced, 9 present
  EXPECT_FALSE(MessageInfoParser::parse(SharedBytes(head)).info);
  // Announces 4294967295 bytes with one present; the refused parse must also report nothing
  // consumed.
  Bytes huge = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  auto r = MessageInfoParser::parse(SharedBytes(huge));
  EXPECT_FALSE(r.info);
  EXPECT_EQ(r.consumed, 0u);
  auto empty = MessageInfoParser::parse(SharedBytes(Bytes{7, 0, 0, 0, 0}));
  ASSERT_TRUE(empty.info);
  EXPECT_EQ(empty.info->size, 0u);
  EXPECT_EQ(empty.consumed, 5u);
}
