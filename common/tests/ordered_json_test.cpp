/*
 * Checks that dumping an object escapes the backslash and control characters, leaves UTF-8 bytes
 * alone and keeps z before a, as inserted.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"

TEST(OrderedJson, EscapesControlCharactersKeepsUtf8AndKeyOrder) {
  OrderedJson json = OrderedJson::Object{{"z", std::string("a\\b\t\x01\x1f", 6)}, {"a", "\xC3\xA9"}};
  auto text = json.dump();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "{\"z\":\"a\\\\b\\t\\u0001\\u001f\",\"a\":\"\xC3\xA9\"}");
  auto empty = OrderedJson(OrderedJson::Object{}).dump();
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "{}");
}
