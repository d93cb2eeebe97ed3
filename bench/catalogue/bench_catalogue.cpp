// Throughput of the message catalogue: decoding a telemetry mix through the id table, and
// encoding the two messages the station sends many times a second.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "common/message/message_info.h"
#include "proto/zelkora/proto/manet/proto_gen.h"

namespace {

// What an active aircraft sends most: position, status, gimbal status, network status.
std::vector<SharedBytes> telemetryMix() {
  VehicleStatus status;
  status.bat_v = 24800;
  status.motors_throttle = {40, 41, 42, 43};
  status.flags = VehicleStatusFlags(1);
  VehiclePosition position(1700000000000000, 557000000, 376000000, 150000, 20000, {100, -50, 3},
                           {32767, 0, 0, 0}, Lla(557000001, 376000001, 140000));
  GimbalCameraStatus gimbal(CameraMode::manual, 0.1, -0.2, 100, {32767, 0, 0, 0}, 250, 0, CameraControlFlags(0x0104),
                            {0.5, 0.25, 1.0});
  // Each interface carries its own statistics as bytes already serialized, so Wi-Fi and LTE
  // entries with different contents fit in one list.
  NetworkStatus network({NetworkInterface(NetworkInterfaceType::wifi, 1, 1, {NetworkInterfaceIp({192, 168, 168, 5})},
                                          serializeToBytes(WifiStats(25, -55, 54000000, 5.18e9))),
                         NetworkInterface(NetworkInterfaceType::lte, 1, 1, {NetworkInterfaceIp({10, 0, 0, 7})},
                                          serializeToBytes(LteStats(12, -80, "B20")))});
  std::vector<SharedBytes> envelopes;
  // Ten rounds of three messages and a single network status make 31 envelopes, so the larger
  // nested message is decoded once for every thirty others.
  for (int i = 0; i < 10; ++i) {
    envelopes.emplace_back(QuelmoProtocolMessage::of(VehiclePosition::messageId, position).serialize());
    envelopes.emplace_back(QuelmoProtocolMessage::of(VehicleStatus::messageId, status).serialize());
    envelopes.emplace_back(QuelmoProtocolMessage::of(GimbalCameraStatus::messageId, gimbal).serialize());
  }
  envelopes.emplace_back(QuelmoProtocolMessage::of(NetworkStatus::messageId, network).serialize());
  return envelopes;
}

void BM_DecodeTelemetryMix(benchmark::State& state) {
  // Built before the timed loop, so encoding the mix costs the row nothing and every pass decodes
  // the same bytes.
  std::vector<SharedBytes> envelopes = telemetryMix();
  int64_t messages = 0, bytes = 0;
  for (auto _ : state) {
    for (const SharedBytes& envelope : envelopes) {
      // Parsing splits the envelope into an id and a payload; decode then picks the message type
      // by that id. Both steps are timed.
      ParsedMessage parsed = MessageInfoParser::parse(envelope);
      DecodedMessage decoded = ManetProtocol::decode(parsed.info->id, parsed.info->payload);
      if (!decoded.ok()) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(decoded);
      ++messages;
      // Counts the whole envelope, not just its payload, since parsing reads from the envelope.
      bytes += int64_t(envelope.size());
    }
  }
  // One iteration is a pass over all 31 envelopes, so the reported time is per pass, while the
  // items rate is per message.
  state.SetItemsProcessed(messages);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecodeTelemetryMix);

// Encoding into a buffer the caller owns (the payload only), and the whole envelope.
template <typename T>
void encodeInto(benchmark::State& state, const T& message) {
  // Declared outside the loop and reused, so no iteration pays for making the buffer. A message
  // passed here has to fit in 64 bytes.
  std::array<uint8_t, 64> target{};
  int64_t messages = 0;
  for (auto _ : state) {
    Status s = message.serialize(target);
    benchmark::DoNotOptimize(s);
    // Makes the written bytes count as used; otherwise the compiler could drop the encoding as
    // dead work.
    benchmark::DoNotOptimize(target.data());
    ++messages;
  }
  state.SetItemsProcessed(messages);
  state.SetBytesProcessed(messages * int64_t(message.serializedSize()));
}

template <typename T>
void encodeEnvelope(benchmark::State& state, const T& message) {
  int64_t messages = 0;
  for (auto _ : state) {
    // The wrapper message and its output bytes are made and destroyed in each iteration, so their
    // cost is part of this row, unlike in encodeInto.
    Bytes envelope = QuelmoProtocolMessage::of(T::messageId, message).serialize();
    benchmark::DoNotOptimize(envelope.data());
    ++messages;
  }
  state.SetItemsProcessed(messages);
  // Adds 5 bytes per message to the payload size for the envelope, where encodeInto counts the
  // payload alone.
  state.SetBytesProcessed(messages * int64_t(message.serializedSize() + 5));
}

// Built once before main runs, so the encoding rows leave out the cost of constructing the
// messages.
const VehicleManualControl kSticks({-1200, 3400, 0, 10000});
const CameraManualControl kGimbal(0.25, -0.5, 250, 0, CameraControlFlags(0x0102));

// BENCHMARK registers a function that takes only the state, so these wrappers bind the message to
// each template.
void BM_EncodeVehicleManualControl(benchmark::State& state) { encodeInto(state, kSticks); }
void BM_EncodeCameraManualControl(benchmark::State& state) { encodeInto(state, kGimbal); }
void BM_EnvelopeVehicleManualControl(benchmark::State& state) { encodeEnvelope(state, kSticks); }
void BM_EnvelopeCameraManualControl(benchmark::State& state) { encodeEnvelope(state, kGimbal); }
BENCHMARK(BM_EncodeVehicleManualControl);
BENCHMARK(BM_EncodeCameraManualControl);
BENCHMARK(BM_EnvelopeVehicleManualControl);
BENCHMARK(BM_EnvelopeCameraManualControl);

}  // namespace

BENCHMARK_MAIN();
