/*
 * Checks how fromParameterValue turns the raw bytes of a parameter record into numbers, and when
 * it gives nothing. Integers are expected back as int64_t and both float widths as double, for the
 * value and the default separately. One unusable half is enough to lose the whole record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kelvane/drone_controller/parameter.h"

namespace {

// Copies the bytes in host order, so the result is little-endian on a little-endian host.
template <typename U>
Bytes le(U v) {
  Bytes b(sizeof(U));
  std::memcpy(b.data(), &v, sizeof(U));
  return b;
}

ParameterValue record(ParameterValueType type, Bytes value, Bytes defaultValue) {
  return ParameterValue("NAME", type, std::move(value), std::move(defaultValue), ParameterSpace::calib);
}

}  // namespace

TEST(FromParameterValueTest, DecodesEachTypeFromTheFirstBytes) {
  struct Case {
    ParameterValueType type;
    Bytes value, defaultValue;
    ParameterNumber expectValue, expectDefault;
  };
  Bytes longer = le<int32_t>(-7);
  longer.push_back(0xEE);  // bytes past the type's size are ignored
  // 1.5 and -0.25 are exact in a float and so equal the double literals after widening; 0.1 is
  // not, and is used for float64 only.
  std::vector<Case> cases{
      {ParameterValueType::int32, longer, le<int32_t>(2147483647), int64_t(-7), int64_t(2147483647)},
      {ParameterValueType::float32, le<float>(1.5f), le<float>(-0.25f), 1.5, -0.25},
      {ParameterValueType::float64, le<double>(1e300), le<double>(0.1), 1e300, 0.1},
  };
  for (auto& c : cases) {
    auto p = fromParameterValue(record(c.type, c.value, c.defaultValue));
    ASSERT_TRUE(p.has_value()) << int(c.type);
    EXPECT_EQ(p->name, "NAME");
    EXPECT_EQ(p->valueType, c.type);
    EXPECT_EQ(p->parameterSpace, ParameterSpace::calib);
    EXPECT_EQ(p->value, c.expectValue);
    EXPECT_EQ(p->defaultValue, c.expectDefault);
  }
}

TEST(FromParameterValueTest, ValuesShorterThanTheirTypeOrAnUnknownTypeAreHidden) {
  struct Case {
    const char* name;
    ParameterValueType type;
    Bytes value, defaultValue;
  };
  // A good value does not make up for an empty default, and four bytes that would do for a float32
  // are too few for a float64.
  std::vector<Case> cases{
      {"shortInt", ParameterValueType::int32, Bytes{1, 2, 3}, le<int32_t>(1)},
      {"shortDefault", ParameterValueType::float32, le<float>(1), Bytes{}},
      {"float64FromFourBytes", ParameterValueType::float64, le<float>(1), le<double>(1)},
      {"unknownType", ParameterValueType(9), le<double>(1), le<double>(1)},
  };
  for (auto& c : cases) EXPECT_FALSE(fromParameterValue(record(c.type, c.value, c.defaultValue))) << c.name;
}
