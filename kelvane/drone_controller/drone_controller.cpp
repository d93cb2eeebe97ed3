/*
 * Turns calls on the controller into messages for one aircraft and turns its replies into results.
 * A command is wrapped with its message id, sent through _sendRequest, which waits for the reply,
 * and then judged by the reply's id, its decoding and its error field, in that order. Controls and
 * heartbeats take the shorter path through _sendData and expect no reply. Incoming data is routed
 * by message id into channels created on demand. Both paths share the transport and the lifetime
 * token, which dispose() ends before it tears the transport down.
 */
#include "kelvane/drone_controller/drone_controller.h"

#include <bit>
#include <source_location>

#include "common/logger/logger.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/binary_data_ack_gen.h"
#include "zelkora/types/manet/binary_data_gen.h"
#include "zelkora/types/manet/camera_manual_control_gen.h"
#include "zelkora/types/manet/heartbeat_gen.h"
#include "zelkora/types/manet/mission_start_ack_gen.h"
#include "zelkora/types/manet/mission_start_gen.h"
#include "zelkora/types/manet/node_config_erase_request_gen.h"
#include "zelkora/types/manet/parameter_ack_gen.h"
#include "zelkora/types/manet/parameter_request_gen.h"
#include "zelkora/types/manet/parameter_update_gen.h"
#include "zelkora/types/manet/start_tracking_gen.h"
#include "zelkora/types/manet/status_text_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_request_gen.h"
#include "zelkora/types/manet/vehicle_manual_control_gen.h"

namespace {

// Where an error was made, as its stack trace text.
std::string madeAt(std::source_location at = std::source_location::current()) {
  // The default argument is evaluated where madeAt is called, so a bare madeAt() names the calling
  // line.
  return std::string("at ") + at.function_name() + " (" + at.file_name() + ":" + std::to_string(at.line()) + ")";
}

// The location is a default parameter so that it is taken at the caller's line and handed on to
// madeAt. Calling current() in the body would make every error point at this helper.
ErrorPtr internalError(std::string message, std::source_location at = std::source_location::current()) {
  return makeInternalError(std::move(message), madeAt(at));
}

const char* const kUnsettledMessage = "Unexpected Timeout - guarantor did not complete future";

// The id comes from the message type itself, so the id and the payload can't disagree. The message
// is moved in rather than borrowed, because a request outlives the expression that builds it.
template <typename T>
QuelmoProtocolMessage wire(T message) {
  return QuelmoProtocolMessage::of(T::messageId, std::move(message));
}

// The null case is needed because getAllParameters also reports records that decoded but consumed
// an impossible number of bytes. For an InternalError only the bare message is used, since the
// result is wrapped in a new error with its own trace.
std::string decoderError(const ErrorPtr& error) {
  if (!error) return "Decode failed";
  if (auto* internal = dynamic_cast<const InternalError*>(error.get())) return internal->message();
  return error->format();
}

}  // namespace

// Static, so a coroutine can build this error after the controller is gone. The trace text names
// this function, not the call that found the controller disposed.
ErrorPtr DroneController::disposedError() { return internalError("Drone controller disposed"); }

DroneController::DroneController(NodeAddress nodeAddress, std::unique_ptr<Transport> transport, Clock& clock)
    : _nodeAddress(nodeAddress), _transport(std::move(transport)), _clock(clock), _context(makeDeliveryContext()) {
  // The description request is answered by every aircraft and changes nothing on it: the
  // link uses it to tell a restarted aircraft from a replay of an earlier flight.
  _transport->guarantor().setRestartProbe(wire(VehicleDevicesDescriptionRequest()));
  // The lookup uses find rather than operator[], so a message nobody listens for leaves no empty
  // entry in the map.
  _dataSub = _transport->guarantor().dataStream().listen(
      [this](const MessageInfo& info) {
        auto it = _telemetryControllers.find(info.id);
        if (it != _telemetryControllers.end()) it->second->add(info);
      },
      [this] { _onDataStreamDone(); });
  // This goes through _channelFor like an outside listener would, so the status text channel
  // exists from construction on and later callers share it.
  if (auto statusTexts = getTelemetryStream<StatusText>()) {
    _statusTextSub = statusTexts->listen(
        [this](const StatusText& text) { _totalStatusText->append(text.text); });
  }
  _heartbeatTimer = _clock.periodic(kHeartbeatPeriod, [this] { sendHeartbeat(); });
}

DroneController::~DroneController() { dispose(); }

// The flag is set and the map emptied before any channel closes. A done callback may ask for
// another stream; it then gets no channel, and the loop runs over a local map that the callback
// can't change.
void DroneController::_onDataStreamDone() {
  _dataStreamEnded = true;
  auto channels = std::exchange(_telemetryControllers, {});
  for (auto& [id, channel] : channels) channel->close();
}

// operator[] inserts a null pointer for a new id, which is filled at once, so later calls for that
// id return the same channel. Null is returned once the data stream has ended or the controller is
// disposed.
std::shared_ptr<TelemetryChannel> DroneController::_channelFor(uint8_t id) {
  if (_disposed || _dataStreamEnded) return nullptr;
  auto& channel = _telemetryControllers[id];
  if (!channel) channel = std::make_shared<TelemetryChannel>(_context.get());
  return channel;
}

// The flag comes first so that a nested call returns at once. The lifetime ends before the
// transport is disposed, because that settles waiting requests, and a coroutine resumed by it must
// already find the token expired.
void DroneController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _life.end();
  _heartbeatTimer.reset();
  _statusTextSub.cancel();
  _dataSub.cancel();
  auto channels = std::exchange(_telemetryControllers, {});
  for (auto& [id, channel] : channels) channel->close();
  _transport->dispose();
}

// ---- sending -------------------------------------------------------------------------

// The transport serializes a data message before sendData returns and keeps no envelope,
// so the envelope borrows the caller's message: a send of the 20 Hz controls costs no
// allocation of its own.
template <typename T>
void DroneController::_sendData(const T& message) {
  if (_disposed) return;
  _transport->sendData(QuelmoProtocolMessage::borrowing(T::messageId, message));
}

// The clock's raw tick count goes on the wire without conversion, so the unit sent is the unit of
// the clock's time point.
void DroneController::sendHeartbeat() { _sendData(Heartbeat(int64_t(_clock.now().time_since_epoch().count()))); }

void DroneController::sendManualControl(std::array<int16_t, 4> controls) { _sendData(VehicleManualControl(controls)); }

void DroneController::sendCameraManualControl(double xSp, double ySp, uint16_t zoom, CameraControlFlags flags) {
  _sendData(CameraManualControl(xSp, ySp, zoom, 0, flags));
}

void DroneController::sendSetTargetLla(const SetTargetLla& target) { _sendData(target); }

Task<Result<MessageInfo>> DroneController::_sendRequest(QuelmoProtocolMessage message) {
  if (_disposed) co_return disposedError();
  // The token is taken before the wait, while the controller is known to exist. After the wait it
  // is the only way to ask whether members may still be used.
  Lifetime::Token life = _life.token();
  Completer<MessageInfo> reply = _transport->sendRequest(message);
  Result<MessageInfo> result =
      co_await reply.wait(_clock, kRequestTimeout, kUnsettledMessage);
  // This branch uses only locals and constants, so it may run after the controller is gone. A
  // request cut off by dispose() therefore reports the transport's error, not disposedError().
  if (!result.ok()) {
    const ErrorPtr& error = result.error();
    if (isTimeoutError(error)) {
      ErrorPtr cause = error;
      // Our own 6 s limit ran out: the guarantor never settled the request.
      if (!reply.isCompleted()) cause = makeTimeoutError(kUnsettledMessage, madeAt());
      co_return makeUserError("Timeout", cause);
    }
    co_return error;
  }
  // A reply can arrive just before the controller goes away. Callers such as getAllParameters use
  // the controller again after a success, so success must imply that it is still live.
  if (life.expired()) co_return disposedError();
  co_return result;
}

// The id is checked before decoding, so another message's payload is never read as an Ack. On a
// nonzero error only the aircraft's text is passed on; the number is dropped.
Status DroneController::_getErrorFromAckResponse(const MessageInfo& reply) {
  if (reply.id != Ack::messageId) {
    return internalError("Non ack response for sent command, " + std::to_string(reply.id));
  }
  Decoded<Ack> ack = Ack::deserialize(reply.payload.view());
  if (!ack.ok()) return internalError(decoderError(ack.error));
  if (ack.message->error == 0) return {};
  return internalError(ack.message->error_str);
}

Task<Status> DroneController::_sendCommand(QuelmoProtocolMessage message) {
  Result<MessageInfo> reply = co_await _sendRequest(std::move(message));
  if (!reply.ok()) co_return reply.error();
  co_return _getErrorFromAckResponse(*reply);
}

Task<Status> DroneController::_systemCommand(SystemCommandType cmd, int32_t param0, int32_t param1) {
  co_return co_await _sendCommand(wire(SystemCommand(cmd, param0, param1)));
}

// ---- commands ------------------------------------------------------------------------

Task<Status> DroneController::arm(FlightId flightId) {
  return _systemCommand(SystemCommandType::arm_disarm, 1, int32_t(flightId.value));
}

Task<Status> DroneController::disarm() { return _systemCommand(SystemCommandType::arm_disarm, 0, 0); }

Task<Status> DroneController::setMode(ControlMode mode) {
  return _systemCommand(SystemCommandType::set_mode, int32_t(mode), 0);
}

Task<Status> DroneController::setCameraMode(CameraMode mode) {
  return _systemCommand(SystemCommandType::set_camera_mode, int32_t(mode), 0);
}

Task<Status> DroneController::takePhoto() { return _systemCommand(SystemCommandType::take_photo, 0, 0); }

Task<Status> DroneController::sendCameraCommand(CameraCommand command, bool on) {
  return _systemCommand(SystemCommandType::camera, int32_t(command), on ? 1 : 0);
}

Task<Status> DroneController::sendSensorCalibrationCommand(SensorType sensor) {
  return _systemCommand(SystemCommandType::sensor_calibration, int32_t(sensor), -1);
}

Task<Status> DroneController::trackObject(int16_t x, int16_t y, int64_t timestamp, CameraControlFlags flags) {
  return _sendCommand(wire(StartTracking(x, y, timestamp, flags)));
}

Task<Status> DroneController::unregister() { return _sendCommand(wire(NodeConfigEraseRequest())); }

// ---- parameters ----------------------------------------------------------------------

// After each successful request the controller is known to be live (the request path
// checks it before resuming us), so the next page may be asked for.
Task<Result<std::map<std::string, ParameterValue>>> DroneController::getAllParameters() {
  std::map<std::string, ParameterValue> parameters;
  // Wider than the 16-bit field it is sent in, so the range check can see an overflow. An offset
  // of 65540 would otherwise narrow to 4 and read the start of the table again.
  uint32_t offset = 0;
  while (true) {
    if (offset > 0xFFFF) co_return internalError("Parameter table offset out of range, " + std::to_string(offset));
    Result<MessageInfo> reply = co_await _sendRequest(wire(ParameterRequest(uint16_t(offset), kParameterPageSize)));
    if (!reply.ok()) co_return reply.error();
    if (reply->id != ParameterUpdate::messageId) {
      co_return internalError("Unknown response for parameter request command, " + std::to_string(reply->id));
    }
    Decoded<ParameterUpdate> page = ParameterUpdate::deserialize(reply->payload.view());
    if (!page.ok()) co_return internalError(decoderError(page.error));
    // A view into the decoded page, which must stay alive until the loop below ends.
    ByteView rest(page.message->params);
    uint32_t records = 0;
    while (!rest.empty()) {
      Decoded<ParameterValue> record = ParameterValue::deserialize(rest);
      // A record that consumed nothing would keep this loop on the same bytes for ever, and one
      // that claims more than is left would put subspan out of range.
      if (!record.ok() || record.consumed == 0 || record.consumed > rest.size()) {
        co_return internalError("Malformed parameter record at offset " + std::to_string(offset + records) + ": " +
                                decoderError(record.error));
      }
      rest = rest.subspan(record.consumed);
      ++records;
      // A record without a name is not stored but still counts towards the offset, because the
      // aircraft counts it in the table. A repeated name keeps the last value.
      if (!record.message->name.empty()) parameters.insert_or_assign(record.message->name, *record.message);
    }
    offset += records;
    // With 23 parameters the pages start at 0, 10 and 20 and bring 10, 10 and 3 records; the
    // offset reaches 23 and the read ends. An empty table ends here too, as 0 >= 0, before the
    // check for pages without records. The total is taken from each page anew.
    if (offset >= page.message->total_count) co_return parameters;
    // A page without records before the end would be asked for again for ever.
    if (records == 0) {
      co_return internalError("Parameter page without records at offset " + std::to_string(offset) + " of " +
                              std::to_string(page.message->total_count));
    }
  }
}

Task<Status> DroneController::setParameter(ParameterValue value) {
  // The buffer is sized for exactly this record. If serializing fails, nothing has been sent.
  Bytes record(value.serializedSize());
  Status written = value.serialize(record);
  if (!written.ok()) co_return written.error();
  Result<MessageInfo> reply = co_await _sendRequest(wire(ParameterUpdate(0, 1, std::move(record))));
  if (!reply.ok()) co_return reply.error();
  if (reply->id != ParameterAck::messageId) {
    co_return internalError("Non ack response for sent command, " + std::to_string(reply->id));
  }
  Decoded<ParameterAck> ack = ParameterAck::deserialize(reply->payload.view());
  if (!ack.ok()) co_return internalError(decoderError(ack.error));
  if (ack.message->error != 0) co_return internalError("Parameter ack error - " + std::to_string(ack.message->error));
  co_return Status{};
}

// ---- uploads and missions ------------------------------------------------------------

int64_t DroneController::fnv1a64(ByteView bytes) {
  uint64_t hash = kFnv64OffsetBasis;
  for (uint8_t b : bytes) {
    hash ^= b;
    hash *= kFnv64Prime;  // unsigned: wraps modulo 2^64
  }
  // Keeps the bits and changes only the type, so large hashes come out negative. Empty input
  // leaves the offset basis, 14695981039346656037, which is returned as -3750763034362895579.
  return std::bit_cast<int64_t>(hash);
}

Task<Result<int64_t>> DroneController::_loadBinaryData(BinaryDataType type, Bytes data) {
  // The hash and the size are both taken before the data is moved into the message, since the
  // moved-from buffer can no longer supply them.
  int64_t hash = fnv1a64(data);
  if (data.size() > 0xFFFFFFFFu) co_return internalError("Binary data too large");
  uint32_t size = uint32_t(data.size());
  Result<MessageInfo> reply = co_await _sendRequest(wire(BinaryData(type, hash, 0, size, std::move(data))));
  if (!reply.ok()) co_return reply.error();
  if (reply->id != BinaryDataAck::messageId) {
    co_return internalError("Unexpected binary data response - " + std::to_string(reply->id));
  }
  Decoded<BinaryDataAck> ack = BinaryDataAck::deserialize(reply->payload.view());
  if (!ack.ok()) co_return internalError(decoderError(ack.error));
  if (ack.message->error != 0) co_return internalError("Binary data ack error - " + std::to_string(ack.message->error));
  // This is the locally computed hash, not a value read from the ack. startMission takes it to
  // name the mission to start.
  co_return hash;
}

Task<Result<int64_t>> DroneController::loadMission(Bytes mission) {
  return _loadBinaryData(BinaryDataType::mission, std::move(mission));
}

Task<Status> DroneController::loadGeoFenceRuleset(Bytes ruleset) {
  Result<int64_t> r = co_await _loadBinaryData(BinaryDataType::geo_fence, std::move(ruleset));
  if (!r.ok()) co_return r.error();
  co_return Status{};
}

Task<Status> DroneController::startMission(int64_t missionHash) {
  Result<MessageInfo> reply = co_await _sendRequest(wire(MissionStart(missionHash, 0, 0, 0)));
  if (!reply.ok()) co_return reply.error();
  if (reply->id != MissionStartAck::messageId) co_return _getErrorFromAckResponse(*reply);
  Decoded<MissionStartAck> ack = MissionStartAck::deserialize(reply->payload.view());
  if (!ack.ok()) co_return internalError(decoderError(ack.error));
  // Here 0xFFFF marks a refused start; any other counter, 0 included, counts as started.
  if (ack.message->mission_counter == 0xFFFF) co_return internalError("Mission start ack error");
  co_return Status{};
}

Task<Result<VehicleDevicesDescription>> DroneController::requestDevicesDescription() {
  logInfo("Requesting devices description");
  Result<MessageInfo> reply = co_await _sendRequest(wire(VehicleDevicesDescriptionRequest()));
  if (!reply.ok()) co_return reply.error();
  if (reply->id != VehicleDevicesDescription::messageId) {
    co_return internalError("Unknown response for device description request command, " + std::to_string(reply->id));
  }
  Decoded<VehicleDevicesDescription> description = VehicleDevicesDescription::deserialize(reply->payload.view());
  if (!description.ok()) co_return internalError(decoderError(description.error));
  co_return std::move(*description.message);
}

// ---- geo-fence uploader --------------------------------------------------------------

namespace {

// Keeps a plain pointer beside a lifetime token, because the sync may hold this object longer than
// the controller lives. The pointer may be followed only after the token has been checked.
class DroneGeoFenceUploader : public GeoFenceRulesetUploader {
 public:
  DroneGeoFenceUploader(DroneController* controller, Lifetime::Token life)
      : _controller(controller), _life(std::move(life)) {}

  Task<Status> loadGeoFenceRuleset(Bytes ruleset) override {
    if (_life.expired()) co_return DroneController::disposedError();
    co_return co_await _controller->loadGeoFenceRuleset(std::move(ruleset));
  }

 private:
  DroneController* _controller;
  Lifetime::Token _life;
};

}  // namespace

std::shared_ptr<GeoFenceRulesetUploader> DroneController::geoFenceUploader() {
  if (!_geoFenceUploader) _geoFenceUploader = std::make_shared<DroneGeoFenceUploader>(this, aliveToken());
  return _geoFenceUploader;
}
