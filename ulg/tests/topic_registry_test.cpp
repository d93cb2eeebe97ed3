/*
 * Checks two steps that lead from message declarations to topics: rewriting array fields as one
 * numbered field per element, and building a registry from rows of id and field text. The first
 * runs through a table of input and output pairs plus one long declaration, the second through
 * four rows with a repeated id. Whole strings are compared, so a change in spacing or numbering
 * fails a test.
 */
#include <gtest/gtest.h>

#include "ulg/topic_registry.h"

namespace {

struct ExpandCase {
  std::string in;
  std::string out;
};

class ExpandArrayFields : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandArrayFields, Expands) { EXPECT_EQ(TopicRegistry::expandArrayFields(GetParam().in), GetParam().out); }

// The count is read as decimal: 010 gives ten fields, x_0 to x_9, where octal would give eight. A
// count with too many digits leaves the piece as it was, and pieces of white space alone vanish.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandArrayFields,
    ::testing::Values(
        ExpandCase{"", ""}, ExpandCase{" ; ;\t", ""},
        ExpandCase{"int32_t vel_ned[3];", "int32_t vel_ned_0;int32_t vel_ned_1;int32_t vel_ned_2;"},
        ExpandCase{"uint64_t time;", "uint64_t time;"},
        // No trailing ';', padding around pieces, any white space between type and name.
        ExpandCase{"  uint8_t a ;uint16_t\tb[2]", "uint8_t a;uint16_t b_0;uint16_t b_1;"},
        ExpandCase{"uint8_t x[1];", "uint8_t x_0;"},
        // Not arrays by the pattern, or a count below one: kept as they are.
        ExpandCase{"uint8_t x[0];", "uint8_t x[0];"}, ExpandCase{"uint8_t x[ 2];", "uint8_t x[ 2];"},
        ExpandCase{"uint8_t x[2]y;", "uint8_t x[2]y;"}, ExpandCase{"x[2];", "x[2];"},
        ExpandCase{"uint8_t x[-2];", "uint8_t x[-2];"}, ExpandCase{"uint8_t x[2][3];", "uint8_t x[2][3];"},
        ExpandCase{"uint8_t x[99999999999999999999999];", "uint8_t x[99999999999999999999999];"},
        ExpandCase{"uint8_t x[010];",
                   "uint8_t x_0;uint8_t x_1;uint8_t x_2;uint8_t x_3;uint8_t x_4;uint8_t x_5;uint8_t x_6;uint8_t "
                   "x_7;uint8_t x_8;uint8_t x_9;"}));

TEST(ExpandArrayFieldsMessage, VehiclePositionDeclarations) {
  EXPECT_EQ(TopicRegistry::expandArrayFields(
                "uint64_t time;int32_t lat;int32_t lon;int32_t alt_el;int32_t alt_gnd;int32_t vel_ned[3];int16_t "
                "att_q_ned[4];int32_t home_lla_lat;int32_t home_lla_lon;int32_t home_lla_alt_el;"),
            "uint64_t time;int32_t lat;int32_t lon;int32_t alt_el;int32_t alt_gnd;int32_t vel_ned_0;int32_t "
            "vel_ned_1;int32_t vel_ned_2;int16_t att_q_ned_0;int16_t att_q_ned_1;int16_t att_q_ned_2;int16_t "
            "att_q_ned_3;int32_t home_lla_lat;int32_t home_lla_lon;int32_t home_lla_alt_el;");
}

// Id 1 comes twice and its second row is dropped, so four rows give three topics. The name from
// the callback serves as both topic and struct name. Id 2 has no row, so looking it up gives null.
TEST(TopicRegistry, BuiltFromMessageFieldsInRowOrderFirstRowWins) {
  const auto registry = TopicRegistry::fromMessageFields(
      {{1, "uint64_t time;"}, {22, ""}, {33, "uint64_t time;uint8_t severity;"}, {1, "uint8_t other;"}},
      [](int id) { return id == 1 ? "heartbeat" : id == 22 ? "emergency_landing_spot_list" : "status_text"; });
  ASSERT_EQ(registry.size(), 3u);
  EXPECT_EQ(registry.topics()[0], (TopicInfo{"heartbeat", "heartbeat", "uint64_t time;"}));
  EXPECT_EQ(*registry.find(22), (TopicInfo{"emergency_landing_spot_list", "emergency_landing_spot_list", ""}));
  EXPECT_EQ(registry.find(33)->topicName, "status_text");
  EXPECT_EQ(registry.find(2), nullptr);
}

}  // namespace
