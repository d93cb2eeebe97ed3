// Text forms of messages, enumerations, flag sets and floating-point values.
#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <cstdlib>
#include <limits>

#include "proto/zelkora/proto/manet/proto_gen.h"
#include "contracts/include/wire_text.h"
#include "zelkora/types/geofence/rule_gen.h"
#include "zelkora/types/video/video_data_gen.h"

namespace {

// One expected text. The toString() calls run while the case arrays are initialized, so
// PrintsExactly only compares finished strings.
struct TextCase {
  const char* name;
  std::string actual;
  const char* expected;
};

class TextForms : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextForms, PrintsExactly) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// A number without a name prints as unknown(n), so an unexpected wire value stays readable. A
// printed name may differ from the C++ one: small_ prints small. BatteryChemistry(0) is itself
// named unknown and so prints without a number, unlike BatteryChemistry(4).
const TextCase kEnumerationCases[] = {
    {"gnss_1_unnamed", toString(GnssSolutionType(1)), "unknown(1)"},
    {"gnss_2_unnamed", toString(GnssSolutionType(2)), "unknown(2)"},
    {"gnss_rtk_fix", toString(GnssSolutionType::rtk_fix), "rtk_fix"},
    {"control_mode_9", toString(ControlMode(9)), "unknown(9)"},
    {"control_mode_goto", toString(ControlMode(10)), "mode_goto"},
    {"system_command_14", toString(SystemCommandType(14)), "unknown(14)"},
    {"system_command_13", toString(SystemCommandType(13)), "set_camera_mode"},
    {"parameter_type_3", toString(ParameterValueType(3)), "unknown(3)"},
    {"parameter_type_float64", toString(ParameterValueType::float64), "float64"},
    {"binary_data_type_2", toString(BinaryDataType(2)), "unknown(2)"},
    {"binary_data_type_geo_fence", toString(BinaryDataType::geo_fence), "geo_fence"},
    {"sensor_type_8", toString(SensorType(8)), "unknown(8)"},
    {"camera_mode_2", toString(CameraMode(2)), "unknown(2)"},
    {"interface_type_6", toString(NetworkInterfaceType(6)), "unknown(6)"},
    {"interface_type_wifi", toString(NetworkInterfaceType::wifi), "wifi"},
    {"vehicle_type_small", toString(VehicleType::small_), "small"},
    {"vehicle_type_16", toString(VehicleType(16)), "unassgined3"},
    {"vehicle_type_20", toString(VehicleType(20)), "unknown(20)"},
    {"chemistry_0_named_unknown", toString(BatteryChemistry(0)), "unknown"},
    {"chemistry_4", toString(BatteryChemistry(4)), "unknown(4)"},
    {"chemistry_pbacid", toString(BatteryChemistry(32)), "pbacid"},
    {"mission_state_never_named", toString(MissionState(0)), "unknown(0)"},
    {"enum_255", toString(RadioLinkState(255)), "unknown(255)"},
    {"video_format_9", toString(video::VideoFormat(9)), "unknown(9)"},
    {"rule_type", toString(geofence::RuleType::prohibit_in), "prohibit_in"},
};
// GoogleTest wants letters, digits and underscores in these suffixes, so a case carries a name
// apart from its expected text. It has to be unique only under its own prefix.
INSTANTIATE_TEST_SUITE_P(Enumerations, TextForms, ::testing::ValuesIn(kEnumerationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Named bits print in ascending order and unnamed ones are dropped. 0x0104 is bit 2 plus bit 8, so
// light_night comes before tracking; error_all_ones has 32 bits set but prints the same three
// names as bits 0, 16 and 17. An empty {} can therefore stand for a value other than zero, as bit
// 3 alone shows.
const TextCase kFlagSetCases[] = {
    {"video_keyframe", video::VideoFlags(1).toString(), "{video_flags_keyframe}"},
    {"video_unnamed_bit", video::VideoFlags(2).toString(), "{}"},
    {"motor_bit_3_only", StationMotorFlags(1 << 3).toString(), "{}"},
    {"motor_bits_0_14", StationMotorFlags((1 << 0) | (1 << 14)).toString(), "{home | fault_pair}"},
    {"error_bits_0_16_17", VehicleErrorFlags((1u << 0) | (1u << 16) | (1u << 17)).toString(),
     "{rpm_out_of_range | battery_not_locked | configuration}"},
    {"error_bit_1_only", VehicleErrorFlags(1u << 1).toString(), "{}"},
    {"error_all_ones", VehicleErrorFlags(0xFFFFFFFFu).toString(),
     "{rpm_out_of_range | battery_not_locked | configuration}"},
    {"status_3", VehicleStatusFlags(3).toString(), "{armed | on_ground}"},
    {"camera_0x0104", CameraControlFlags(0x0104).toString(), "{light_night | tracking}"},
    {"zero", BatteryStatusFlags(0).toString(), "{}"},
    {"battery_empty_full", BatteryStatusFlags((1 << 5) | (1 << 6)).toString(), "{empty | full}"},
    {"ssh_unnamed_high_bits", SshStatusFlags(0xF8).toString(), "{}"},
};
INSTANTIATE_TEST_SUITE_P(FlagSets, TextForms, ::testing::ValuesIn(kFlagSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fields print as "name: value", and nested records and lists use the same forms inside. A float
// is widened first and the shortest text is sought for the double, so float(0.1) gives
// 0.10000000149011612 and not 0.1. 8-bit values have to come out as numbers, -5 and not a
// character.
const TextCase kMessageCases[] = {
    {"field_less_media_key_request", MediaKeyRequest().toString(), "MediaKeyRequest()"},
    {"field_less_description_request", VehicleDevicesDescriptionRequest().toString(),
     "VehicleDevicesDescriptionRequest()"},
    {"field_less_erase", NodeConfigEraseRequest().toString(), "NodeConfigEraseRequest()"},
    {"byte_array", ConsoleData({1, 2, 3}).toString(), "ConsoleData(console_data: [1, 2, 3])"},
    {"empty_byte_array", GnssCorrData(Bytes{}).toString(), "GnssCorrData(message_data: [])"},
    {"ack_text_unquoted", Ack(1, "No GPS").toString(), "Ack(error: 1, error_str: No GPS)"},
    {"nested_record_and_arrays",
     VehiclePosition(1, 2, 3, 4, 5, {6, 7, 8}, {-1, 0, 1, 32767}, Lla(9, 10, 11)).toString(),
     "VehiclePosition(time: 1, lat: 2, lon: 3, alt_el: 4, alt_gnd: 5, vel_ned: [6, 7, 8], "
     "att_q_ned: [-1, 0, 1, 32767], home_lla: Lla(lat: 9, lon: 10, alt_el: 11))"},
    {"enum_and_flags_fields",
     SshStatus(SshStatusFlags(3), 22).toString(), "SshStatus(status_flags: {keys_exist | ssh_tunnel_active}, port: 22)"},
    {"f32_prints_widened_value", CameraLla(0.5, -1.0, float(0.1)).toString(),
     "CameraLla(lat: 0.5, lon: -1.0, alt: 0.10000000149011612)"},
    {"nan_fields", SetTargetLla(NAN, NAN, NAN).toString(), "SetTargetLla(lat: NaN, lon: NaN, alt: NaN)"},
    {"i8_as_number", WifiStats(-5, -70, 0, 0).toString(), "WifiStats(snr: -5, rssi: -70, bitrate: 0, frequency: 0.0)"},
    {"list_in_list",
     NetworkStatus({NetworkInterface(NetworkInterfaceType::wifi, 1, 0, {NetworkInterfaceIp({192, 168, 168, 5})}, {})})
         .toString(),
     "NetworkStatus(interfaces: [NetworkInterface(interface_type: wifi, link: 1, exists: 0, "
     "addresses: [NetworkInterfaceIp(addr: [192, 168, 168, 5])], specific_data: [])])"},
    {"unnamed_enum_in_message", video::VideoData(0, video::VideoFormat(9), video::VideoFlags(0), 1, 2, 3, {}).toString(),
     "VideoData(timestamp: 0, video_format: unknown(9), flags: {}, fov: 1.0, deg_per_pixel: 2.0, zoom: 3.0, "
     "payload: [])"},
};
INSTANTIATE_TEST_SUITE_P(Messages, TextForms, ::testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// std::to_chars takes the shorter of plain and exponent form: 1e21 would need 22 digits, so it
// prints as 1e+21, while 123456789 is shorter plain and then gets ".0". An exponent has at least
// two digits, hence 1e-07.
const TextCase kDoubleCases[] = {
    {"whole", doubleText(1.0), "1.0"},
    {"whole_large", doubleText(123456789.0), "123456789.0"},
    {"zero", doubleText(0.0), "0.0"},
    {"negative_zero", doubleText(-0.0), "-0.0"},
    {"fraction", doubleText(0.1), "0.1"},
    {"negative", doubleText(-2.5), "-2.5"},
    {"exponent_large", doubleText(1e21), "1e+21"},
    {"exponent_small", doubleText(1e-7), "1e-07"},
    {"smallest_subnormal", doubleText(5e-324), "5e-324"},
    {"largest", doubleText(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
    {"nan", doubleText(std::numeric_limits<double>::quiet_NaN()), "NaN"},
    {"infinity", doubleText(std::numeric_limits<double>::infinity()), "Infinity"},
    {"negative_infinity", doubleText(-std::numeric_limits<double>::infinity()), "-Infinity"},
};
INSTANTIATE_TEST_SUITE_P(Doubles, TextForms, ::testing::ValuesIn(kDoubleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shortest text must not lose a bit, so the comparison is exact, with no tolerance. strtod
// reads the locale's decimal mark, which is the point unless the program changes LC_NUMERIC.
TEST(DoubleText, ReadsBackToTheSameValue) {
  // 1e15 + 0.5 needs 17 significant digits, and -4.9e-320 is subnormal, where a double has fewer
  // bits of precision.
  const double values[] = {0.1, 1.0 / 3.0, double(float(0.1)), 2.718281828459045, 1e300, -4.9e-320, 1e15 + 0.5};
  for (double v : values) {
    std::string text = doubleText(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

TEST(Enumerations, CompareByTypeAndNumber) {
  EXPECT_EQ(GnssSolutionType(1), GnssSolutionType(1));
  EXPECT_NE(GnssSolutionType(1), GnssSolutionType(2));
  // Values of different enumerations never compare, whatever their numbers.
  static_assert(!std::equality_comparable_with<GnssSolutionType, GnssAttMode>);
  // Checked at compile time: comparing a mode with a raw number must not build without a cast.
  static_assert(!std::equality_comparable_with<CameraMode, uint8_t>);
  // An unnamed number gives null here, so a caller has to test for it before using the name;
  // toString() writes unknown(n) instead.
  EXPECT_EQ(enumValueName(SensorType(200)), nullptr);
}

TEST(FlagSets, SetAndClearChainOnTheSameObject) {
  CameraControlFlags flags(0);
  // Comparing addresses shows that set() returns the object itself; with a copy, the later calls
  // of a chain would be lost.
  EXPECT_EQ(&flags.set(CameraControlFlags::tracking), &flags);
  // Setting a bit twice keeps it set; a toggle would bring the value back to 0.
  EXPECT_EQ(&flags.set(CameraControlFlags::tracking), &flags);
  EXPECT_EQ(flags.value, 0x0100);
  EXPECT_EQ(&flags.clear(CameraControlFlags::thermal), &flags);
  EXPECT_EQ(flags.value, 0x0100);

  // Choosing the thermal light mode: clear the three light bits, then set the chosen one.
  CameraControlFlags mode(0);
  mode.set(CameraControlFlags::light_day).set(CameraControlFlags::tracking);
  // Order matters: the clears remove the old light bit and leave tracking, 0x0100, then the last
  // set adds 0x0008. Were the set first, the thermal clear would undo it. Clearing all three means
  // the caller need not know which light mode was on.
  mode.clear(CameraControlFlags::light_day)
      .clear(CameraControlFlags::light_night)
      .clear(CameraControlFlags::thermal)
      .set(CameraControlFlags::thermal);
  EXPECT_EQ(mode.value, 0x0108);
}

// A bit number outside the type must not reach a shift: shifting by the full width or more, or by
// a negative count, is undefined in C++. On x86 a 32-bit shift takes its count modulo 32, so
// has(32) could read bit 0 and answer true.
TEST(FlagSets, BitsOutsideTheSetAreNeverSet) {
  VehicleErrorFlags all(0xFFFFFFFFu);
  for (int bit : {32, 63, 64, 65, 1000, -1}) EXPECT_FALSE(all.has(bit)) << bit;
  // Bit 31 is the last one in range. It has no name in the printed form, yet has() finds it, as it
  // goes by the number alone.
  EXPECT_TRUE(all.has(31));
  VehicleStatusFlags status(0);
  status.set(8).set(64).set(-1);
  EXPECT_EQ(status.value, 0);
  // 3 is bits 0 and 1, the value that prints as {armed | on_ground}.
  EXPECT_TRUE(VehicleStatusFlags(3).has(VehicleStatusFlags::armed));
  EXPECT_TRUE(VehicleStatusFlags(3).has(VehicleStatusFlags::on_ground));
  EXPECT_FALSE(VehicleStatusFlags(3).has(VehicleStatusFlags::landing));
}

}  // namespace
