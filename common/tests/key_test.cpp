/*
 * Checks that generateKey turns 16 random bytes into 32 upper-case hex digits, first with its
 * default source, then with injected fill functions that make the key predictable or the draw
 * fail.
 */
#include <gtest/gtest.h>

#include <regex>

#include "common/key/generator.h"

namespace {

TEST(GenerateKey, ThirtyTwoUpperCaseHexDigitsAndDifferentEachTime) {
  static const std::regex form("^[0-9A-F]{32}$");
  Result<std::string> a = generateKey();
  Result<std::string> b = generateKey();
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(std::regex_match(*a, form)) << *a;
  EXPECT_TRUE(std::regex_match(*b, form)) << *b;
  EXPECT_NE(*a, *b);
}

TEST(GenerateKey, BytesInDrawingOrderPaddedToTwoDigits) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  const Case cases[] = {
      {{0x00, 0x01, 0x0F, 0x10, 0xAB, 0xFF, 0x7E, 0x80, 0x09, 0xC3, 0x5A, 0x00, 0xDE, 0xAD, 0xBE, 0xEF},
       "00010F10ABFF7E8009C35A00DEADBEEF"},
      {std::vector<uint8_t>(16, 0x00), "00000000000000000000000000000000"},
      {std::vector<uint8_t>(16, 0x0A), "0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A"},
  };
  for (const Case& c : cases) {
    Result<std::string> key = generateKey([&](std::span<uint8_t> out) {
      // Refusing another length fails the draw, so the ASSERT_TRUE below also proves that exactly
      // 16 bytes are asked for.
      if (out.size() != c.bytes.size()) return false;
      std::copy(c.bytes.begin(), c.bytes.end(), out.begin());
      return true;
    });
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(*key, c.expected);
  }
}

TEST(GenerateKey, AFailingRandomSourceIsAnErrorNotAWeakKey) {
  Result<std::string> key = generateKey([](std::span<uint8_t> out) {
    out[0] = 0x42;  // partial output must not leak into a key
    return false;
  });
  ASSERT_FALSE(key.ok());
  EXPECT_TRUE(isInternalError(key.error()));
  // A source that was never set has to come back as an error too, not as a key or a crash.
  EXPECT_FALSE(generateKey(SecureRandomFill{}).ok());
}

}  // namespace
