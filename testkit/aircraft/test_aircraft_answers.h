#pragma once
// How the test aircraft (test_aircraft.cpp) answers the station's requests, apart from the
// program so that a test holds the station's own requests against it. Like every aircraft
// it answers the device-description request, which the station's link also sends as its
// restart probe: without that answer a restart of the test aircraft would never be
// followed. Every command is acknowledged, an arm or a disarm, the flight mode (set mode),
// the camera mode and a tracking request (start or end) taken into the state. It
// holds a small parameter table (every type, a value at each end of the 32-bit range, one
// of each space) that the station reads page by page and sets one value at a time.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/message/message_info.h"
#include "quelmo/src/interfaces.h"
#include "testkit/aircraft/test_aircraft_gimbal.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/parameter_ack_gen.h"
#include "zelkora/types/manet/parameter_request_gen.h"
#include "zelkora/types/manet/parameter_update_gen.h"
#include "zelkora/types/manet/parameter_value_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_request_gen.h"

template <typename T>
Bytes testAircraftNumberBytes(T v) {
  Bytes b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));
  return b;
}

inline std::vector<ParameterValue> testAircraftParameters() {
  auto p = [](std::string name, ParameterValueType type, Bytes value, Bytes byDefault, ParameterSpace space) {
    return ParameterValue(std::move(name), type, std::move(value), std::move(byDefault), space);
  };
  using T = ParameterValueType;
  using S = ParameterSpace;
  auto i32 = testAircraftNumberBytes<int32_t>;
  auto f32 = testAircraftNumberBytes<float>;
  auto f64 = testAircraftNumberBytes<double>;
  return {
      p("MPC_XY_VEL_MAX", T::float32, f32(12.0f), f32(12.0f), S::user),
      p("MPC_Z_VEL_MAX_UP", T::float32, f32(3.5f), f32(3.0f), S::user),
      p("NAV_RTL_ALT", T::int32, i32(60), i32(60), S::user),
      p("GF_MAX_ALT", T::float64, f64(120.25), f64(120.25), S::user),
      p("TEST_INT_MIN", T::int32, i32(INT32_MIN), i32(0), S::user),
      p("TEST_INT_MAX", T::int32, i32(INT32_MAX), i32(0), S::user),
      p("TEST_TINY", T::float64, f64(-0.000001234), f64(0.0), S::user),
      p("CAL_ACC0_XOFF", T::float32, f32(0.0123f), f32(0.0f), S::calib),
      p("SYS_AUTOSTART", T::int32, i32(4001), i32(4001), S::admin),
      p("COM_RC_LOSS_T", T::float32, f32(0.5f), f32(0.5f), S::config),
      p("TEST_REFUSED", T::int32, i32(1), i32(1), S::user),  // every set of it is refused
  };
}

struct TestAircraftCommands {
  bool armed = false;
  int32_t flightId = 0;  // the flight the arm named, reported while armed
  int armOrDisarmCommands = 0;
  bool refuseCalibration = false;  // a sensor calibration is acknowledged with an error
  uint8_t mode = 3;                 // the flight mode reported (ControlMode): manual position
  TestAircraftGimbal gimbal;
  std::vector<ParameterValue> parameters = testAircraftParameters();
};

// The response, or none for a request the test aircraft does not know.
inline std::optional<QuelmoProtocolMessage> answerStationRequest(const MessageInfo& request,
                                                                 TestAircraftCommands& commands) {
  if (request.id == VehicleDevicesDescriptionRequest::messageId) {
    VehicleSensorDescription imu;
    imu.name = "imu0";
    VehicleDevicesDescription description;
    description.sensors.push_back(imu);
    return QuelmoProtocolMessage::of(VehicleDevicesDescription::messageId, description);
  }
  if (request.id == ParameterRequest::messageId) {
    auto ask = ParameterRequest::deserialize(request.payload.view());
    if (!ask.ok()) return std::nullopt;
    Bytes page;
    const std::vector<ParameterValue>& table = commands.parameters;
    for (size_t i = ask.message->offs; i < table.size() && i < size_t(ask.message->offs) + ask.message->count; ++i) {
      Bytes record(table[i].serializedSize());
      (void)table[i].serialize(record);
      page.insert(page.end(), record.begin(), record.end());
    }
    return QuelmoProtocolMessage::of(ParameterUpdate::messageId,
                                     ParameterUpdate(ask.message->offs, uint16_t(table.size()), std::move(page)));
  }
  if (request.id == ParameterUpdate::messageId) {
    auto update = ParameterUpdate::deserialize(request.payload.view());
    if (!update.ok()) return std::nullopt;
    auto value = ParameterValue::deserialize(ByteView(update.message->params));
    if (!value.ok()) return QuelmoProtocolMessage::of(ParameterAck::messageId, ParameterAck(2));
    for (ParameterValue& held : commands.parameters) {
      if (held.name != value.message->name) continue;
      if (held.name == "TEST_REFUSED") return QuelmoProtocolMessage::of(ParameterAck::messageId, ParameterAck(3));
      held.value = value.message->value;
      return QuelmoProtocolMessage::of(ParameterAck::messageId, ParameterAck(0));
    }
    return QuelmoProtocolMessage::of(ParameterAck::messageId, ParameterAck(1));
  }
  if (request.id == StartTracking::messageId) {
    auto track = StartTracking::deserialize(request.payload.view());
    if (!track.ok()) return std::nullopt;
    commands.gimbal.take(*track.message);
    return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
  }
  if (request.id != SystemCommand::messageId) return std::nullopt;
  auto command = SystemCommand::deserialize(request.payload.view());
  if (command.ok() && command.message->cmd == SystemCommandType::sensor_calibration && commands.refuseCalibration) {
    return QuelmoProtocolMessage::of(Ack::messageId, Ack(1, "Calibration refused: vehicle armed"));
  }
  if (command.ok() && command.message->cmd == SystemCommandType::arm_disarm) {
    commands.armed = command.message->param0 == 1;
    commands.flightId = commands.armed ? command.message->param1 : 0;
    ++commands.armOrDisarmCommands;
  }
  if (command.ok() && command.message->cmd == SystemCommandType::set_mode) commands.mode = uint8_t(command.message->param0);
  if (command.ok() && command.message->cmd == SystemCommandType::set_camera_mode) {
    commands.gimbal.mode = CameraMode(uint8_t(command.message->param0));
  }
  return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
}
