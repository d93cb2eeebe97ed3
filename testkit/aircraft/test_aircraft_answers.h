#pragma once
// How the test aircraft (test_aircraft.cpp) answers the station's requests, apart from the
// program so that a test holds the station's own requests against it. Like every aircraft
// it answers the device-description request, which the station's link also sends as its
// restart probe: without that answer a restart of the test aircraft would never be
// followed. Every command is acknowledged, an arm or a disarm taken into the state.
#include <optional>

#include "common/message/message_info.h"
#include "quelmo/src/interfaces.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_request_gen.h"

struct TestAircraftCommands {
  bool armed = false;
  int32_t flightId = 0;  // the flight the arm named, reported while armed
  int armOrDisarmCommands = 0;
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
  if (request.id != SystemCommand::messageId) return std::nullopt;
  auto command = SystemCommand::deserialize(request.payload.view());
  if (command.ok() && command.message->cmd == SystemCommandType::arm_disarm) {
    commands.armed = command.message->param0 == 1;
    commands.flightId = commands.armed ? command.message->param1 : 0;
    ++commands.armOrDisarmCommands;
  }
  return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
}
