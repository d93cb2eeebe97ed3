// The id table: every id's decoder, wire name and flight-data log field declarations.
#include <gtest/gtest.h>

#include "proto/zelkora/proto/manet/proto_gen.h"

namespace {

// One row of the expected assignment, kept apart from the tables under test so that a changed id,
// name or size fails here.
struct IdCase {
  uint8_t id;
  const char* typeName;
  const char* wireName;
  size_t size;  // the payload with every string, byte array and list empty
};

// The complete id assignment with each message's size (fixed part for variable ones).
const IdCase kIds[] = {
    {1, "Heartbeat", "heartbeat", 8},
    {2, "VehiclePosition", "vehicle_position", 56},
    {3, "VehicleInfo", "vehicle_info", 70},
    {4, "MissionContextRequest", "mission_context_request", 8},
    {5, "VehicleStatus", "vehicle_status", 40},
    {6, "VehicleLocalPosition", "vehicle_local_position", 34},
    {7, "TelemetryStats", "telemetry_stats", 10},
    {8, "MissionContextResponse", "mission_context_response", 1},
    {9, "MissionStartAck", "mission_start_ack", 2},
    {10, "GimbalCameraStatus", "gimbal_camera_status", 37},
    {11, "VehicleManualControl", "vehicle_manual_control", 8},
    {12, "RadioLinkStatus", "radio_link_status", 27},
    {13, "StationSetChargerManagement", "station_set_charger_management", 2},
    {14, "StationGnssReport", "station_gnss_report", 23},
    {15, "StationLandspotStatus", "station_landspot_status", 1},
    {16, "ParameterRequest", "parameter_request", 4},
    {17, "ParameterValue", "parameter_value", 14},
    {18, "ParameterUpdate", "parameter_update", 8},
    {19, "ParameterAck", "parameter_ack", 1},
    {20, "SetTargetLla", "set_target_lla", 20},
    {21, "EmergencyLandingSpot", "emergency_landing_spot", 19},
    {22, "EmergencyLandingSpotList", "emergency_landing_spot_list", 4},
    {23, "CameraLla", "camera_lla", 20},
    {24, "StationChargerInfo", "station_charger_info", 30},
    {25, "StationClearChargerError", "station_clear_charger_error", 1},
    {27, "CameraState", "camera_state", 14},
    {28, "AirTraffic", "air_traffic", 53},
    {30, "ConsoleData", "console_data", 4},
    {31, "BinaryData", "binary_data", 21},
    {32, "CameraManualControl", "camera_manual_control", 14},
    {33, "StatusText", "status_text", 13},
    {34, "MissionStatus", "mission_status", 29},
    {35, "BinaryDataAck", "binary_data_ack", 1},
    {37, "SystemCommand", "system_command", 9},
    {39, "GnssCorrData", "gnss_corr_data", 4},
    {40, "StationBatteryInfo", "station_battery_info", 117},
    {41, "StationSeqExec", "station_seq_exec", 8},
    {42, "StationSeqStatus", "station_seq_status", 9},
    {43, "StationPosition", "station_position", 22},
    {44, "StationMotorState", "station_motor_state", 24},
    {45, "StationMotorCommand", "station_motor_command", 6},
    {46, "Ack", "ack", 5},
    {47, "StationKeepCharged", "station_keep_charged", 1},
    {49, "MissionStart", "mission_start", 15},
    {50, "ImuData", "imu_data", 36},
    {51, "GimbalPoiTarget", "gimbal_poi_target", 22},
    {52, "UtmRegistrationMsg", "utm_registration_msg", 24},
    {53, "RegistrationRequest", "registration_request", 4},
    {54, "NodeConfig", "node_config", 4},
    {55, "NodeConfigEraseRequest", "node_config_erase_request", 0},
    {58, "StationGnssStatic", "station_gnss_static", 1},
    {65, "MediaKeyRequest", "media_key_request", 0},
    {66, "MediaKey", "media_key", 20},
    {67, "StartTracking", "start_tracking", 14},
    {128, "Marker", "marker", 31},
    {237, "SshStatus", "ssh_status", 3},
    {238, "ReverseSsh", "reverse_ssh", 13},
    {240, "VehicleSensorDescription", "vehicle_sensor_description", 8},
    {241, "VehicleDeviceDescription", "vehicle_device_description", 4},
    {242, "VehicleDevicesDescription", "vehicle_devices_description", 12},
    {243, "VehicleDevicesDescriptionRequest", "vehicle_devices_description_request", 0},
    {244, "VehicleDevicesStatus", "vehicle_devices_status", 19},
    {249, "MeteoData", "meteo_data", 13},
    {250, "NetworkInterfaceIp", "network_interface_ip", 4},
    {251, "NetworkInterface", "network_interface", 11},
    {252, "NetworkStatus", "network_status", 4},
    {253, "VideoState", "video_state", 4},
    {254, "CameraSetStream", "camera_set_stream", 24},
    {255, "OrlithStatus", "orlith_status", 3},
};

class IdTable : public ::testing::TestWithParam<IdCase> {};

// Takes one id through name, lookup, decode, text, serialization and a decode one byte short. The
// decoder is called straight from the map; decode()'s own lookup is left to the tests further
// down.
TEST_P(IdTable, DecodesItsTypeAndNamesIt) {
  const IdCase& c = GetParam();
  EXPECT_EQ(ManetProtocol::messageName(c.id), c.wireName);
  auto entry = ManetProtocol::messageIdToConstructor().find(c.id);
  // Has to be an ASSERT: entry is dereferenced below, which is undefined for end().
  ASSERT_NE(entry, ManetProtocol::messageIdToConstructor().end());

  // All-zero payload of the message's size: every count zero, every text empty.
  Bytes payload(c.size, 0);
  DecodedMessage decoded = entry->second(payload);
  // The streamed part is evaluated only on failure, so error is not dereferenced after a good
  // decode.
  ASSERT_TRUE(decoded.ok()) << decoded.error->internalMessage();
  EXPECT_EQ(decoded.consumed, c.size);
  EXPECT_EQ((*decoded.message)->serializedSize(), c.size);
  // rfind with start 0 can match only at index 0, so this is a starts-with test. The bracket keeps
  // the MissionStart row from accepting a text that begins with MissionStartAck.
  EXPECT_EQ((*decoded.message)->toString().rfind(std::string(c.typeName) + "(", 0), 0u)
      << (*decoded.message)->toString();
  EXPECT_EQ(serializeToBytes(**decoded.message), payload);

  // Ids 55, 65 and 243 have an empty payload: nothing can be cut off, and size - 1 would wrap to
  // the largest size_t.
  if (c.size > 0) {
    // One byte short is the tightest truncation: a Heartbeat gets 7 of its 8 bytes. The decoder
    // has to fail as a whole, with no partly filled message and nothing consumed.
    DecodedMessage shortDecoded = entry->second(ByteView(payload).first(c.size - 1));
    EXPECT_FALSE(shortDecoded.message.has_value());
    EXPECT_EQ(shortDecoded.consumed, 0u);
    ASSERT_TRUE(shortDecoded.error);
    EXPECT_EQ(shortDecoded.error->internalMessage().rfind("Bad state: Need ", 0), 0u);
  }
}

// The wire name becomes the test's suffix, as in
// Catalogue/IdTable.DecodesItsTypeAndNamesIt/heartbeat. GoogleTest needs these suffixes unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, IdTable, ::testing::ValuesIn(kIds),
                         [](const auto& info) { return std::string(info.param.wireName); });

// The parameterized test shows that the rows of kIds are in the decoder table; this one also shows
// that neither table holds a further id. A std::map iterates in key order, so equality requires
// kIds to be ascending too: a new message goes in at its place, not at the end.
TEST(IdTable, HasExactlyTheAssignedIdsInAscendingOrder) {
  std::vector<uint8_t> expected;
  for (const IdCase& c : kIds) expected.push_back(c.id);
  std::vector<uint8_t> constructors, fields;
  for (const auto& [id, decoder] : ManetProtocol::messageIdToConstructor()) constructors.push_back(id);
  for (const auto& [id, text] : ManetProtocol::messageIdToFields()) fields.push_back(id);
  EXPECT_EQ(constructors, expected);
  EXPECT_EQ(fields, expected);
  // Guards kIds as well: the comparisons above would still hold if a message vanished from the
  // tables and the list together.
  EXPECT_EQ(fields.size(), 69u);
  EXPECT_EQ(fields.front(), 1);
  EXPECT_EQ(fields.back(), 255);
}

TEST(IdTable, OtherNumbersAreUnknown) {
  // 0 lies below the first id, 26, 29 and 239 are gaps, and the others do not fit a uint8_t. The
  // telling one is -1: narrowed to uint8_t it becomes 255 and would be named orlith_status, while
  // 256 and 1 << 40 narrow to the unassigned 0.
  for (int64_t id : {int64_t(0), int64_t(26), int64_t(29), int64_t(239), int64_t(256), int64_t(-1),
                     int64_t(1) << 40}) {
    EXPECT_EQ(ManetProtocol::messageName(id), "unknown") << id;
  }
  EXPECT_EQ(ManetProtocol::messageName(255), "orlith_status");
  EXPECT_EQ(ManetProtocol::messageIdToConstructor().count(26), 0u);
  // The error has to come from the lookup, not from the empty payload: 26 has no entry, so there
  // is no decoder to run.
  DecodedMessage decoded = ManetProtocol::decode(26, Bytes{});
  EXPECT_FALSE(decoded.message.has_value());
  ASSERT_TRUE(decoded.error);
  EXPECT_TRUE(isInternalError(decoded.error));
}

// decode() returns the message behind the Serializable interface. messageAs gets the concrete type
// back with a dynamic cast, so asking for the wrong type yields null instead of a misread object.
TEST(IdTable, DecodedMessagesCastToTheirTypes) {
  // 117 is StationBatteryInfo's size in kIds; with fewer bytes the decode would fail before any
  // cast.
  Bytes payload(117, 0);
  DecodedMessage decoded = ManetProtocol::decode(StationBatteryInfo::messageId, payload);
  ASSERT_TRUE(decoded.ok());
  EXPECT_NE(messageAs<StationBatteryInfo>(*decoded.message), nullptr);
  EXPECT_EQ(messageAs<VehicleStatus>(*decoded.message), nullptr);
  EXPECT_EQ(ManetMessageId::station_battery_info, 40);
}

struct FieldsCase {
  uint8_t id;
  const char* fields;
};

// Id 2 shows arrays and a nested record flattened to home_lla_lat and so on; its widths add up to
// the whole payload, 8 + 16 + 12 + 8 + 12 = 56. Id 251 declares 3 of its 11 bytes, because
// addresses and specific_data vary in size and are left out. Order and spacing count, as the texts
// are compared whole.
const FieldsCase kFields[] = {
    {1, "uint64_t time;"},
    {2, "uint64_t time;int32_t lat;int32_t lon;int32_t alt_el;int32_t alt_gnd;int32_t vel_ned[3];int16_t "
        "att_q_ned[4];int32_t home_lla_lat;int32_t home_lla_lon;int32_t home_lla_alt_el;"},
    {24, "uint8_t charger_present;uint8_t charger_mode;uint8_t charger_id;uint16_t failure_flags;uint8_t "
         "is_managed;int16_t output_current;uint16_t input_voltage;uint16_t output_voltage;int16_t "
         "charger_temp;uint8_t batt_mgmt_flags;uint8_t batt_mgmt_temp_ctl_mode;int16_t batt_mgmt_temp_sp;int16_t "
         "batt_mgmt_batt_temps[2];int16_t batt_mgmt_heater_temp0_sp;int16_t batt_mgmt_heater_temps[2];int8_t "
         "batt_mgmt_heater_output;int8_t batt_mgmt_fan_output;"},
    {33, "uint64_t time;uint8_t severity;"},
    {42, "uint32_t cmd_id;uint8_t status;"},
    {5, "uint16_t bat_v;int16_t bat_c;uint16_t bat_rem;uint16_t bat_v_min;int16_t bat_temp;int16_t "
        "bat_socket_temp;uint8_t bat_level;uint8_t bat_flags;uint16_t gnss_pos_acc;uint8_t gnss_fix;uint8_t "
        "gnss_sats;uint8_t gnss_corr_age;uint8_t gnss_att_mode;uint8_t target_mode;uint8_t current_mode;uint8_t "
        "flags;int32_t flight_id;uint8_t throttle;uint32_t error_flags;uint8_t payload_ready;uint8_t "
        "autoland_delay;uint8_t obstacle_status_range;uint8_t obstacle_status_geofence;"},
    {10, "uint8_t camera_mode;float x_sp;float y_sp;uint16_t zoom_sp;int16_t att_q_ned_sp[4];uint16_t zoom;uint16_t "
         "focus;uint16_t flags;float track_vec[3];"},
    {23, "double lat;double lon;float alt;"},
    {251, "uint8_t interface_type;uint8_t link;uint8_t exists;"},
};

// at() throws for a missing id, so a lost entry fails the test instead of passing for an empty
// text.
TEST(IdTable, FieldDeclarationsFollowTheFixedSizeFields) {
  const auto& table = ManetProtocol::messageIdToFields();
  for (const FieldsCase& c : kFields) EXPECT_EQ(table.at(c.id), c.fields) << int(c.id);
}

// Checks both directions: a listed id must declare nothing, an unlisted one must declare
// something. Declaring nothing does not mean an empty payload: ConsoleData, id 30, takes 4 bytes
// in kIds even without data, but its only field is a byte array.
TEST(IdTable, MessagesWithoutFixedSizeFieldsDeclareNothing) {
  const std::vector<uint8_t> empty = {22, 30, 39, 53, 54, 55, 65, 241, 242, 243, 250, 252, 253};
  for (const auto& [id, text] : ManetProtocol::messageIdToFields()) {
    bool shouldBeEmpty = std::find(empty.begin(), empty.end(), id) != empty.end();
    EXPECT_EQ(text.empty(), shouldBeEmpty) << int(id) << ": " << text;
  }
}

}  // namespace
