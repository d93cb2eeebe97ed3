#pragma once
// DroneController: the station's handle on one active aircraft, over that aircraft's
// Transport (owned: disposed and destroyed with the controller).
//
// Outgoing, three kinds of message:
//  - commands: a guarantor request that the aircraft must answer with an Ack (46); the
//    result is the error or none;
//  - requests whose answer carries data (parameters, uploads, device description);
//  - data messages without an answer (heartbeat, manual control, camera, target).
// Every request waits at most 6 s on the injected clock on top of the guarantor's own
// resends; a request that gets no answer ends with the UserError "Timeout" whose cause
// is the TimeoutError (the guarantor's "Request timeout", or "Unexpected Timeout -
// guarantor did not complete future" when the 6 s run out first). When the link is torn
// down while a request waits, the result is the guarantor's "Guarantor terminated".
//
// Incoming, the guarantor's data stream is split by message id into one asynchronous
// channel per id that somebody asked a stream for (others are dropped undecoded); the
// typed streams decode per listener (telemetry_stream.h). The status texts are
// collected in totalStatusText, a bounded log (status_text_log.h); a heartbeat goes out
// every second, the first one 1 s after construction.
//
// Lifetime: every coroutine here checks after each co_await that the controller still
// exists and is not disposed (a disposed controller counts as none) and then fails with
// the InternalError "Drone controller disposed" instead of touching it. Calls made after
// dispose() fail at once with that error; data sends are dropped.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/storage/entities/flight.h"
#include "kelvane/geofence/uploader/geo_fence_ruleset_uploader.h"
#include "contracts/include/manet_protocol.h"
#include "kelvane/drone_controller/status_text_log.h"
#include "kelvane/drone_controller/telemetry_stream.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/src/transport.h"
#include "zelkora/types/manet/binary_data_type_gen.h"
#include "zelkora/types/manet/camera_command_gen.h"
#include "zelkora/types/manet/camera_control_flags_gen.h"
#include "zelkora/types/manet/camera_mode_gen.h"
#include "zelkora/types/manet/control_mode_gen.h"
#include "zelkora/types/manet/parameter_value_gen.h"
#include "zelkora/types/manet/sensor_type_gen.h"
#include "zelkora/types/manet/set_target_lla_gen.h"
#include "zelkora/types/manet/system_command_type_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_gen.h"

class DroneController {
 public:
  static constexpr Millis kHeartbeatPeriod{1000};
  static constexpr Millis kRequestTimeout{6000};
  static constexpr uint16_t kParameterPageSize = 10;
  // The published 64-bit FNV-1a parameters; arithmetic is modulo 2^64 (uint64_t).
  static constexpr uint64_t kFnv64OffsetBasis = 14695981039346656037ull;
  static constexpr uint64_t kFnv64Prime = 1099511628211ull;

  // The transport must be built over the station's router (it is owned from here on).
  DroneController(NodeAddress nodeAddress, std::unique_ptr<Transport> transport, Clock& clock);
  ~DroneController();
  DroneController(const DroneController&) = delete;
  DroneController& operator=(const DroneController&) = delete;

  NodeAddress nodeAddress() const { return _nodeAddress; }
  Transport& transport() { return *_transport; }
  // Every status text of the aircraft, each followed by "\n".
  StatusTextLog& totalStatusText() { return *_totalStatusText; }
  // The same log, shared with the screens that read it.
  std::shared_ptr<const StatusTextLog> statusTextLog() const { return _totalStatusText; }

  // Commands (SystemCommand 37 unless noted), answered by an Ack: none on success.
  Task<Status> arm(FlightId flightId);  // arm_disarm, 1, the flight's number
  Task<Status> disarm();                // arm_disarm, 0, 0
  Task<Status> setMode(ControlMode mode);
  Task<Status> setCameraMode(CameraMode mode);
  Task<Status> takePhoto();
  Task<Status> sendCameraCommand(CameraCommand command, bool on);
  Task<Status> sendSensorCalibrationCommand(SensorType sensor);  // param1 always -1
  // StartTracking (67); x = y = -1 ends tracking.
  Task<Status> trackObject(int16_t x, int16_t y, int64_t timestamp, CameraControlFlags flags);
  // NodeConfigEraseRequest (55).
  Task<Status> unregister();

  // Data messages: no answer, nothing reported.
  void sendHeartbeat();  // Heartbeat (1): the clock's wall time in µs since 1970 UTC
  void sendManualControl(std::array<int16_t, 4> controls);
  void sendCameraManualControl(double xSp, double ySp, uint16_t zoom, CameraControlFlags flags);
  void sendSetTargetLla(const SetTargetLla& target);

  // The whole parameter table by name, read in pages of 10 until total_count. A failed
  // page loses the whole read.
  Task<Result<std::map<std::string, ParameterValue>>> getAllParameters();
  // ParameterUpdate (18) of the one record, answered by ParameterAck (19).
  Task<Status> setParameter(ParameterValue value);
  // BinaryData (31) of type mission; the mission's hash on success.
  Task<Result<int64_t>> loadMission(Bytes mission);
  // BinaryData (31) of type geo_fence.
  Task<Status> loadGeoFenceRuleset(Bytes ruleset);
  // MissionStart (49) answered by MissionStartAck (9); an Ack (46) answer is read by the
  // Ack rule, so a refusal is never taken for a start.
  Task<Status> startMission(int64_t missionHash);
  // VehicleDevicesDescriptionRequest (243) answered by VehicleDevicesDescription (242).
  Task<Result<VehicleDevicesDescription>> requestDevicesDescription();

  // The rule-set uploader of the geo-fence sync service for this aircraft. It holds no
  // ownership: once the controller is disposed or gone it fails with "Drone controller
  // disposed". The same object at every call while the controller lives: the sync tells
  // by identity that the aircraft is still the one it built the rule set for.
  std::shared_ptr<GeoFenceRulesetUploader> geoFenceUploader();

  // The decoded messages of one id as T (T's own id by default); none when the id is not
  // an aircraft message. Each call gives a new handle over the one shared channel of the
  // id. After dispose (or once the data stream ended) the handle's listeners end at once.
  template <typename T>
  std::optional<TelemetryStream<T>> getTelemetryStream(uint8_t id = T::messageId);

  // Every data message accepted from the aircraft, undecoded, in arrival order (the
  // guarantor's data stream, synchronous).
  BroadcastStream<MessageInfo>& telemetryStream() { return _transport->guarantor().dataStream(); }
  // Every message handed out for sending to the aircraft, resends included.
  BroadcastStream<MessageInfo>& outgoingMessages() { return _transport->outgoingMessages(); }
  PeerStats peerStats() const { return _transport->peerStats(); }
  // Each time the link believes the aircraft restarted (its numbering started over).
  BroadcastStream<int64_t>& peerRestarts() { return _transport->peerRestarts(); }
  TrafficStatsStream udpTrafficStats() const { return _transport->udpTrafficStats(); }

  // Stops the heartbeat, ends every per-id stream and disposes the transport (pending
  // requests fail with "Guarantor terminated"). Idempotent.
  void dispose();
  bool disposed() const { return _disposed; }
  // Expires at dispose() or destruction, whichever comes first.
  Lifetime::Token aliveToken() const { return _life.token(); }

  // 64-bit FNV-1a of the bytes, as the two's-complement signed value carried on the wire.
  static int64_t fnv1a64(ByteView bytes);
  // "Drone controller disposed"
  static ErrorPtr disposedError();

 private:
  template <typename T>
  void _sendData(const T& message);
  Task<Result<MessageInfo>> _sendRequest(QuelmoProtocolMessage message);
  Task<Status> _sendCommand(QuelmoProtocolMessage message);
  static Status _getErrorFromAckResponse(const MessageInfo& reply);
  Task<Result<int64_t>> _loadBinaryData(BinaryDataType type, Bytes data);
  Task<Status> _systemCommand(SystemCommandType cmd, int32_t param0, int32_t param1);
  std::shared_ptr<TelemetryChannel> _channelFor(uint8_t id);
  void _onDataStreamDone();

  NodeAddress _nodeAddress;
  std::unique_ptr<Transport> _transport;
  Clock& _clock;
  DeliveryContext _context;  // deliveries of the per-id channels
  std::map<uint8_t, std::shared_ptr<TelemetryChannel>> _telemetryControllers;
  bool _dataStreamEnded = false;
  Subscription _dataSub;
  Timer _heartbeatTimer;
  Subscription _statusTextSub;
  std::shared_ptr<StatusTextLog> _totalStatusText = std::make_shared<StatusTextLog>();
  Lifetime _life;
  std::shared_ptr<GeoFenceRulesetUploader> _geoFenceUploader;  // made at the first call
  bool _disposed = false;
};

template <typename T>
std::optional<TelemetryStream<T>> DroneController::getTelemetryStream(uint8_t id) {
  const auto& decoders = ManetProtocol::messageIdToConstructor();
  auto it = decoders.find(id);
  if (it == decoders.end()) return std::nullopt;
  return TelemetryStream<T>(id, it->second, _channelFor(id));
}
