// Exact byte forms of the catalogue: encodings, envelopes, decoding bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "proto/zelkora/proto/manet/proto_gen.h"
#include "contracts/tests/test_bytes.h"
#include "zelkora/types/geofence/rule_gen.h"
#include "zelkora/types/mission/hover_gen.h"
#include "zelkora/types/mission/pass_gen.h"
#include "zelkora/types/video/stream_fragment_ack_gen.h"
#include "zelkora/types/video/stream_fragment_gen.h"
#include "zelkora/types/video/stream_stats_gen.h"
#include "zelkora/types/video/video_data_gen.h"

namespace {

// One row of the encoding table. The message is held through its base type so that rows of
// different types fit in one array; decode is the way back to the concrete type.
struct EncodeCase {
  const char* name;
  std::shared_ptr<const Serializable> message;
  const char* hex;
  DecodedMessage (*decode)(ByteView);
};

// Runs T's own decoder and repacks the outcome as a DecodedMessage, so that decoders of different
// types share one function pointer type. An error is handed on as it is; on success the value
// moves to the heap and the consumed count is kept.
template <typename T>
DecodedMessage decodeErased(ByteView bytes) {
  Decoded<T> decoded = T::deserialize(bytes);
  if (!decoded.ok()) return DecodedMessage::failure(decoded.error);
  return DecodedMessage{std::make_shared<const T>(std::move(*decoded.message)), decoded.consumed, nullptr};
}

class EncodeVectors : public ::testing::TestWithParam<EncodeCase> {};

// Checks a row in both directions: message to bytes, then the same bytes back to a message. The
// decoded message is compared as text, since only the base type is at hand here.
TEST_P(EncodeVectors, EncodesToTheExactBytes) {
  const EncodeCase& c = GetParam();
  Bytes expected = hexBytes(c.hex);
  EXPECT_EQ(c.message->serializedSize(), expected.size());
  // Both sides go through toHex, so the spaces in a row's hex don't matter and a mismatch prints
  // as readable hex.
  EXPECT_EQ(toHex(encode(*c.message)), toHex(expected));
  DecodedMessage decoded = c.decode(expected);
  ASSERT_TRUE(decoded.ok()) << decoded.error->internalMessage();
  EXPECT_EQ(decoded.consumed, expected.size());
  EXPECT_EQ((*decoded.message)->toString(), c.message->toString());
}

// T is deduced from the value, so a row can't pair a message with another type's decoder.
template <typename T>
EncodeCase encodeCase(const char* name, T value, const char* hex) {
  return EncodeCase{name, std::make_shared<const T>(std::move(value)), hex, &decodeErased<T>};
}

// An int32 parameter with the values 5 and 0. It encodes to 23 bytes: name 4 + 1, type 1, values 4
// + 4 and 4 + 4, space 1. The row parameter_a and the ParameterUpdate test both use it, so a
// change here has to suit both.
ParameterValue parameterA() {
  return ParameterValue("A", ParameterValueType::int32, hexBytes("05 00 00 00"), hexBytes("00 00 00 00"),
                        ParameterSpace::user);
}

// Numbers are little-endian: in manual_control, -10000 is 0xD8F0 in 16 bits and is written F0 D8.
// The text of node_config and the list of rule have a four-byte length or count in front, while
// the four values of manual_control have none. In camera_manual_control, 1.0 and -0.5 are written
// as four-byte floats.
const EncodeCase kEncodeCases[] = {
    encodeCase("arm_flight_7", SystemCommand(SystemCommandType::arm_disarm, 1, 7), "03 01000000 07000000"),
    encodeCase("disarm", SystemCommand(SystemCommandType::arm_disarm, 0, 0), "03 00000000 00000000"),
    encodeCase("calibrate_mag", SystemCommand(SystemCommandType::sensor_calibration, int32_t(SensorType::mag), -1),
     "02 03000000 FFFFFFFF"),
    encodeCase("heartbeat", Heartbeat(0x0102030405060708), "0807060504030201"),
    encodeCase("manual_control", VehicleManualControl({-10000, 10000, 0, 1}), "F0D8 1027 0000 0100"),
    encodeCase("parameter_a", parameterA(), "01000000 41 00 04000000 05000000 04000000 00000000 03"),
    encodeCase("parameter_request", ParameterRequest(10, 10), "0A00 0A00"),
    encodeCase("mission_start_hash_1", MissionStart(1, 0, 0, 0.0), "0100000000000000 00 0000 00000000"),
    encodeCase("binary_data_empty", BinaryData(BinaryDataType::mission, int64_t(0xcbf29ce484222325ULL), 0, 0, {}),
     "00 25232284E49CF2CB 00000000 00000000 00000000"),
    encodeCase("tracking_end", StartTracking(-1, -1, 0, CameraControlFlags(0x0100)),
     "FFFF FFFF 0000000000000000 0001"),
    encodeCase("camera_manual_control", CameraManualControl(1.0, -0.5, 250, 0, CameraControlFlags(0x0002)),
     "0000803F 000000BF FA00 0000 0200"),
    encodeCase("field_less_erase", NodeConfigEraseRequest(), ""),
    encodeCase("field_less_description_request", VehicleDevicesDescriptionRequest(), ""),
    encodeCase("node_config", NodeConfig("{}"), "02000000 7B7D"),
    encodeCase("hover", mission::Hover(1, -1, 2, 3, 4, 5, 1, -2),
     "01000000 FFFFFFFF 02000000 03000000 04000000 05000000 01 FEFF"),
    encodeCase("pass", mission::Pass(1, -1, 2, 3, 4, -2), "01000000 FFFFFFFF 02000000 03000000 04000000 FEFF"),
    encodeCase("rule", geofence::Rule(geofence::RuleType::prohibit_in, geofence::AreaType::circle, 1.0, -1.0, 2.0, 0.0,
                                 {9, 8, 7, 6}),
     "01 01 000000000000F03F 000000000000F0BF 00000040 00000000 04000000 09080706"),
    encodeCase("fragment_ack", video::StreamFragmentAck(-1, 2, -3, 0x80000001u),
     "FFFFFFFFFFFFFFFF 02000000 FDFFFFFF 01000080"),
};

// The row's name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, EncodeVectors, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// NaN is unequal to itself, so an ordinary comparison would fail even after a perfect round trip;
// isnan is used instead. Three doubles would take 24 bytes, not 20, so a NaN also has to survive
// narrowing to a smaller float.
TEST(WireVectors, SetTargetLlaWithoutTargetHoldsThreeNaNs) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  Bytes bytes = encode(SetTargetLla(nan, nan, nan));
  ASSERT_EQ(bytes.size(), 20u);
  auto decoded = SetTargetLla::deserialize(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_TRUE(std::isnan(decoded.message->lat));
  EXPECT_TRUE(std::isnan(decoded.message->lon));
  EXPECT_TRUE(std::isnan(decoded.message->alt));
}

// An envelope is a one-byte id, a four-byte little-endian payload size and the payload. Heartbeat
// gives 01, 08000000 and eight bytes of time; the field-less erase request gives 37, which is 55,
// and a size of zero with nothing behind it.
TEST(WireVectors, EnvelopesAreIdSizeAndPayload) {
  Bytes heartbeat = QuelmoProtocolMessage::of(Heartbeat::messageId, Heartbeat(1)).serialize();
  EXPECT_EQ(toHex(heartbeat), "01080000000100000000000000");
  Bytes erase = QuelmoProtocolMessage::of(NodeConfigEraseRequest::messageId, NodeConfigEraseRequest()).serialize();
  EXPECT_EQ(toHex(erase), "3700000000");
  Bytes ack = QuelmoProtocolMessage::of(video::StreamFragmentAck::messageId, video::StreamFragmentAck::empty())
                  .serialize();
  // The payload is 8 + 4 + 4 + 4 = 20 bytes, and the envelope adds 5.
  EXPECT_EQ(ack.size(), 25u);
  EXPECT_EQ(ack[0], 13);
}

// The shortest Ack: one byte of error and a four-byte text length of zero, 5 bytes in all.
TEST(WireVectors, AckOfZeroAndEmptyTextIsSuccess) {
  auto decoded = Ack::deserialize(hexBytes("00 00000000"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.consumed, 5u);
  EXPECT_EQ(decoded.message->error, 0);
  EXPECT_EQ(decoded.message->error_str, "");
}

// A rule with four list bytes takes 1 + 1 + 8 + 8 + 4 + 4 + (4 + 4) = 34 bytes, and 39 in its
// envelope. Hover is 27 + 5 and Pass 22 + 5.
TEST(WireVectors, RuleItemRecordIsEnvelopeShaped) {
  geofence::Rule rule(geofence::RuleType::allow_in, geofence::AreaType::polygon, 0, 0, 0, 0, {1, 2, 3, 4});
  EXPECT_EQ(rule.serializedSize(), 34u);
  EXPECT_EQ(QuelmoProtocolMessage::of(geofence::Rule::messageId, rule).serialize().size(), 39u);
  EXPECT_EQ(QuelmoProtocolMessage::of(mission::Hover::messageId, mission::Hover()).serialize().size(), 32u);
  EXPECT_EQ(QuelmoProtocolMessage::of(mission::Pass::messageId, mission::Pass()).serialize().size(), 27u);
}

// The bytes add up as 1 + 1 + (4 + 3) + 1 + 1 = 11. The last two are found only if the name's
// length prefix is followed.
TEST(WireVectors, SensorDescriptionIsElevenBytes) {
  Bytes bytes = hexBytes("01 00 03000000 616263 00 01");
  auto decoded = VehicleSensorDescription::deserialize(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.consumed, 11u);
  EXPECT_EQ(decoded.message->name, "abc");
  EXPECT_EQ(decoded.message->needs_calibration, 1);
  EXPECT_EQ(encode(*decoded.message), bytes);
}

// Lists of records that hold lists and byte arrays themselves: each element is stepped
// over by its own encoded size.
TEST(WireVectors, NetworkStatusWithOneWifiInterfaceIs33Bytes) {
  Bytes wifi = encode(WifiStats(20, -60, 1000, 5.18e9));
  ASSERT_EQ(wifi.size(), 10u);
  NetworkStatus status({NetworkInterface(NetworkInterfaceType::wifi, 1, 1,
                                         {NetworkInterfaceIp(hexBytes("C0A8A805"))}, wifi)});
  Bytes bytes = encode(status);
  // Interface count 4, three one-byte fields, address count 4, address 4 + 4, specific data 4 +
  // 10: 33 in all.
  ASSERT_EQ(bytes.size(), 33u);
  auto decoded = NetworkStatus::deserialize(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error->internalMessage();
  EXPECT_EQ(decoded.consumed, 33u);
  EXPECT_EQ(*decoded.message, status);
  const NetworkInterface& interface = decoded.message->interfaces.at(0);
  EXPECT_EQ(interface.addresses.at(0).addr, hexBytes("C0A8A805"));
  // The interface carries its statistics as plain bytes, so they need a second decoding with the
  // type that fits the interface.
  auto stats = WifiStats::deserialize(interface.specific_data);
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats.message->rssi, -60);
  // The frequency travels as a float. Floats of this size are 512 apart, so 5180000000 comes back
  // as 5180000256, and the expected value has to take the same detour.
  EXPECT_EQ(stats.message->frequency, double(float(5.18e9)));
}

// The first interface holds a 4-byte and a 16-byte address and the second holds no addresses or
// data. The second decodes correctly only if the first was stepped over by its exact size.
TEST(WireVectors, TwoNetworkInterfacesOfDifferentSizesDecodeInOrder) {
  NetworkStatus status({NetworkInterface(NetworkInterfaceType::lte, 0, 1,
                                         {NetworkInterfaceIp(hexBytes("01020304")),
                                          NetworkInterfaceIp(Bytes(16, 0xAB))},
                                         encode(LteStats(-3, -90, "B20"))),
                        NetworkInterface(NetworkInterfaceType::eth, 1, 1, {}, {})});
  Bytes bytes = encode(status);
  auto decoded = NetworkStatus::deserialize(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded.message, status);
  EXPECT_EQ(decoded.consumed, bytes.size());
}

// The update treats its parameters as one run of bytes with no marks between records, so a reader
// has to find each boundary by decoding.
TEST(WireVectors, ParameterUpdateCarriesRecordsBackToBack) {
  ParameterValue a = parameterA();
  ParameterValue b("Gain", ParameterValueType::float64, Bytes(8, 1), Bytes(8, 2), ParameterSpace::calib);
  Bytes params = concat(encode(a), encode(b));
  Bytes bytes = encode(ParameterUpdate(0, 2, params));
  EXPECT_EQ(bytes.size(), 8 + params.size());
  auto update = ParameterUpdate::deserialize(bytes);
  ASSERT_TRUE(update.ok());
  // This is a view into the decoded update, which therefore has to outlive the loop.
  ByteView rest = update.message->params;
  std::vector<ParameterValue> records;
  while (!rest.empty()) {
    auto record = ParameterValue::deserialize(rest);
    ASSERT_TRUE(record.ok());
    // Steps by the record's encoded size, which must equal what was read or the next record starts
    // in the wrong place. Here 57 bytes shrink to 34 and then to 0.
    rest = rest.subspan(record.message->serializedSize());
    records.push_back(*record.message);
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], a);
  EXPECT_EQ(records[1], b);
}

// One row of the decoding table: the input, how much of it a decoder should use, and the exact
// error text, or null where decoding succeeds.
struct LengthCase {
  const char* name;
  Bytes bytes;
  size_t consumed;  // 0: decoding fails
  const char* error;
};

DecodedMessage decodeById(uint8_t id, const Bytes& bytes) { return ManetProtocol::decode(id, bytes); }

class DecodeLengths : public ::testing::TestWithParam<std::pair<uint8_t, LengthCase>> {};

TEST_P(DecodeLengths, ConsumesExactlyTheFieldsOrFailsWithTheShortRead) {
  const auto& [id, c] = GetParam();
  DecodedMessage decoded = decodeById(id, c.bytes);
  // Zero consumed bytes alone don't mean failure: erase_request_empty succeeds on no input. A row
  // expects failure only when it also gives an error text.
  if (c.consumed == 0 && c.error) {
    EXPECT_FALSE(decoded.message.has_value());
    EXPECT_EQ(decoded.consumed, 0u);
    // Stops the test here, because the next line dereferences the error.
    ASSERT_TRUE(decoded.error);
    EXPECT_EQ(decoded.error->internalMessage(), c.error);
  } else {
    ASSERT_TRUE(decoded.ok()) << decoded.error->internalMessage();
    EXPECT_EQ(decoded.consumed, c.consumed);
  }
}

// The encoding is 40 bytes plus one per motor, so four motors give 44. Cutting that to 43 removes
// just the last motor.
Bytes vehicleStatusWithMotors(size_t motors) {
  VehicleStatus status;
  status.motors_throttle.assign(motors, 7);
  return encode(status);
}

Bytes spots(size_t n) {
  EmergencyLandingSpotList list;
  list.spots.assign(n, EmergencyLandingSpot(1, 2, 3, 4, 5, 6));
  return encode(list);
}

// Overwrites the low byte of a leading list count and leaves the elements as they are, so count
// and content disagree. The input must not be empty; the change is made on a copy.
Bytes withCount(Bytes bytes, uint8_t count) {
  bytes[0] = count;
  return bytes;
}

// Meant for n up to the current size; a larger n would pad with zeros instead of cutting.
Bytes truncated(Bytes bytes, size_t n) {
  bytes.resize(n);
  return bytes;
}

// Each row pairs a message id with its case. Bytes behind the last field are left unread, not
// refused: 120 bytes of battery info consume 117. A failure reports the read that ran short, as in
// seq_status_text_too_long, where a text length of 5 meets 2 bytes. Two cameras take 4 + 2 * 14 =
// 32 bytes.
const std::pair<uint8_t, LengthCase> kLengthCases[] = {
    {40, {"battery_info_117", Bytes(117, 0), 117, nullptr}},
    {40, {"battery_info_116", Bytes(116, 0), 0, "Bad state: Need 1 bytes but only 0 available"}},
    {40, {"battery_info_with_tail", Bytes(120, 0), 117, nullptr}},
    {55, {"erase_request_empty", Bytes{}, 0, nullptr}},
    {5, {"status_four_motors", vehicleStatusWithMotors(4), 44, nullptr}},
    {5, {"status_no_motors", vehicleStatusWithMotors(0), 40, nullptr}},
    {5, {"status_cut_to_43", truncated(vehicleStatusWithMotors(4), 43), 0,
         "Bad state: Need 1 bytes but only 0 available"}},
    {22, {"two_spots", spots(2), 42, nullptr}},
    {22, {"count_3_over_two_spots", withCount(spots(2), 3), 0, "Bad state: Need 4 bytes but only 0 available"}},
    {253, {"video_state_two_cameras", encode(VideoState({CameraState(), CameraState()})), 32, nullptr}},
    {253, {"video_state_none", hexBytes("00000000"), 4, nullptr}},
    {242, {"description_empty", Bytes(12, 0), 12, nullptr}},
    {42, {"seq_status_text_too_long", hexBytes("01000000 05000000 4142"), 0,
          "Bad state: Need 5 bytes but only 2 available"}},
    {33, {"status_text_bad_utf8", hexBytes("0000000000000000 01 02000000 C328"), 0,
          "Bad state: Failed to decode UTF-8 string: Bad UTF-8 encoding 0xc328 at offset 0"}},
    {52, {"utm_endpoint_18", encode(UtmRegistrationMsg(1, {}, "192.168.168.5:4455")), 42, nullptr}},
    // A huge list count with nothing behind it reserves nothing and fails on the first element.
    {252, {"huge_interface_count", hexBytes("FFFFFFFF"), 0, "Bad state: Need 1 bytes but only 0 available"}},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, DecodeLengths, ::testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.second.name); });

// Only the start of the error is matched here; the row status_text_bad_utf8 pins a whole message.
// The byte FF can't occur in valid UTF-8.
TEST(WireVectors, StatusTextErrorNamesTheBadBytes) {
  auto decoded = StatusText::deserialize(hexBytes("0000000000000000 01 01000000 FF"));
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error->internalMessage().find("Failed to decode UTF-8 string: "), std::string::npos);
}

// With 31 bytes the last read, two bytes at offset 30, finds only one. With 32 zero bytes the
// header is complete and the fragment equals the empty one.
TEST(WireVectors, VideoFragmentHeaderNeeds32Bytes) {
  auto short_ = video::StreamFragment::deserialize(Bytes(31, 0));
  EXPECT_FALSE(short_.ok());
  EXPECT_EQ(short_.error->internalMessage(), "Bad state: Need 2 bytes but only 1 available");
  auto full = video::StreamFragment::deserialize(Bytes(32, 0));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.consumed, 32u);
  EXPECT_EQ(*full.message, video::StreamFragment::empty());
  EXPECT_EQ(video::StreamFragment().serializedSize(), 32u);
}

// A format number without a name is kept and printed as a number, so decoding doesn't fail on it.
TEST(WireVectors, VideoDataWithUnnamedFormatDecodes) {
  Bytes bytes = encode(video::VideoData(5, video::VideoFormat(9), video::VideoFlags(1), 60.0, 0.03, 1.0, {1, 2}));
  EXPECT_EQ(bytes.size(), 40u);
  auto decoded = video::VideoData::deserialize(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(toString(decoded.message->video_format), "unknown(9)");
  EXPECT_EQ(video::StreamStats().serializedSize(), 16u);
}

// The top bit is set, so the unsigned value 2^63 shows as the smallest int64_t. Its bits are
// unchanged and encode back to the same bytes, but times from 2^63 up compare as negative.
TEST(WireVectors, U64KeepsItsBitsInASignedInteger) {
  auto decoded = Heartbeat::deserialize(hexBytes("0000000000000080"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.message->time, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(decoded.message->toString(), "Heartbeat(time: -9223372036854775808)");
  EXPECT_EQ(toHex(encode(*decoded.message)), "0000000000000080");
}

// Filling the input with ones makes each 16-bit voltage read as 0x0101, and index 11 is the last
// of the twelve.
TEST(WireVectors, StationBatteryInfoArraysHaveTheirLengths) {
  auto decoded = StationBatteryInfo::deserialize(Bytes(117, 1));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.message->serial.size(), 32u);
  EXPECT_EQ(decoded.message->temp.size(), 2u);
  EXPECT_EQ(decoded.message->voltage.size(), 12u);
  EXPECT_EQ(decoded.message->voltage[11], 0x0101);
  EXPECT_EQ(encode(*decoded.message), Bytes(117, 1));
}

// Changes a list, a flag set and a nested record in the copies and expects the originals to stay
// as they were. A copy that shared any of these would fail here.
TEST(WireVectors, CopyWithIsADeepCopy) {
  VehicleStatus status;
  status.motors_throttle = {1, 2, 3};
  status.flags.set(VehicleStatusFlags::armed);
  VehicleStatus copy = status.copyWith();
  EXPECT_EQ(copy, status);
  copy.motors_throttle[0] = 9;
  copy.flags.clear(VehicleStatusFlags::armed);
  EXPECT_EQ(status.motors_throttle[0], 1);
  EXPECT_TRUE(status.flags.has(VehicleStatusFlags::armed));

  VehiclePosition position;
  position.home_lla = Lla(1, 2, 3);
  VehiclePosition positionCopy = position.copyWith();
  positionCopy.home_lla.lat = 5;
  EXPECT_EQ(position.home_lla.lat, 1);
  EXPECT_EQ(position.home_lla.copyWith(), Lla(1, 2, 3));
}

}  // namespace
