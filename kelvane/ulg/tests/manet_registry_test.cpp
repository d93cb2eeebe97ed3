/*
 * Checks the registry that buildRegistry() makes of the aircraft message table, first entry by
 * entry against the table itself, then against declarations written out in full. The count, the
 * names at both ends and the field texts are fixed here, so a change to the table that touches
 * them must be made in these tests too.
 */
#include <gtest/gtest.h>

#include "contracts/include/manet_protocol.h"
#include "kelvane/ulg/ulg_log_service.h"

namespace {

TEST(UlgManetRegistry, OneTopicPerAircraftMessageInAscendingIdOrder) {
  const TopicRegistry registry = UlgLogService::buildRegistry();
  ASSERT_EQ(registry.size(), 69u);
  EXPECT_EQ(registry.topics().front().topicName, "heartbeat");
  EXPECT_EQ(registry.topics().back().topicName, "orlith_status");
  for (const auto& [id, fields] : ManetProtocol::messageIdToFields()) {
    const TopicInfo* topic = registry.find(id);
    ASSERT_NE(topic, nullptr) << int(id);
    EXPECT_EQ(topic->topicName, ManetProtocol::messageName(id));
    EXPECT_EQ(topic->structName, topic->topicName);
    // A bracket would mean that an array was left undivided in the declaration.
    EXPECT_EQ(topic->fieldDefs.find('['), std::string::npos) << topic->fieldDefs;
  }
  for (const int unassigned : {0, 26, 29, 128 + 1, 239}) EXPECT_EQ(registry.find(unassigned), nullptr);
}

TEST(UlgManetRegistry, DeclarationsWithArraysExpanded) {
  const TopicRegistry registry = UlgLogService::buildRegistry();
  EXPECT_EQ(registry.find(1)->fieldDefs, "uint64_t time;");
  // An array becomes one field per element, numbered from 0: vel_ned gives three, att_q_ned four.
  EXPECT_EQ(registry.find(2)->fieldDefs,
            "uint64_t time;int32_t lat;int32_t lon;int32_t alt_el;int32_t alt_gnd;int32_t vel_ned_0;int32_t "
            "vel_ned_1;int32_t vel_ned_2;int16_t att_q_ned_0;int16_t att_q_ned_1;int16_t att_q_ned_2;int16_t "
            "att_q_ned_3;int32_t home_lla_lat;int32_t home_lla_lon;int32_t home_lla_alt_el;");
  EXPECT_EQ(registry.find(33)->fieldDefs, "uint64_t time;uint8_t severity;");
  EXPECT_EQ(registry.find(42)->fieldDefs, "uint32_t cmd_id;uint8_t status;");
  // A message without fields still has its topic, found by its id, with an empty declaration.
  EXPECT_EQ(registry.find(22)->fieldDefs, "");
  EXPECT_EQ(registry.find(24)->fieldDefs,
            "uint8_t charger_present;uint8_t charger_mode;uint8_t charger_id;uint16_t failure_flags;uint8_t "
            "is_managed;int16_t output_current;uint16_t input_voltage;uint16_t output_voltage;int16_t "
            "charger_temp;uint8_t batt_mgmt_flags;uint8_t batt_mgmt_temp_ctl_mode;int16_t batt_mgmt_temp_sp;int16_t "
            "batt_mgmt_batt_temps_0;int16_t batt_mgmt_batt_temps_1;int16_t batt_mgmt_heater_temp0_sp;int16_t "
            "batt_mgmt_heater_temps_0;int16_t batt_mgmt_heater_temps_1;int8_t batt_mgmt_heater_output;int8_t "
            "batt_mgmt_fan_output;");
}

}  // namespace
