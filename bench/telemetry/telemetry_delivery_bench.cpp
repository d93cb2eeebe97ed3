// The aircraft's telemetry handed from the receive path to its listeners, per message.
//   LaterTurn/n  n messages added to a drone controller's channel (an AsyncBroadcast of
//                MessageInfo) in one turn, then delivered by the event loop's posted
//                calls to one listener; per message
//   SameTurn     the floor: the same message given to a BroadcastStream's one listener at
//                once
// Reported per message: allocs_per_message (every operator new of the process).
#include <benchmark/benchmark.h>
#include <QCoreApplication>

#include <cstring>

#include "kelvane/drone_controller/telemetry_stream.h"

#include "bench/common/counting_new.h"

namespace {

MessageInfo positionMessage() {
  Bytes payload(48);
  std::memset(payload.data(), 0x3C, payload.size());
  MessageInfo info;
  info.id = 2;
  info.payload = SharedBytes(std::move(payload));
  return info;
}

void LaterTurn(benchmark::State& state) {
  const int n = int(state.range(0));
  DeliveryContext context = makeDeliveryContext();
  TelemetryChannel channel(context.get());
  size_t seen = 0;
  Subscription sub = channel.listen([&](const MessageInfo& m) { seen += m.payload.size(); });
  const MessageInfo message = positionMessage();
  for (int i = 0; i < 8; ++i) {  // the first turns make what later turns reuse
    channel.add(message);
    QCoreApplication::sendPostedEvents();
  }
  seen = 0;
  const uint64_t start = g_allocations.load();
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) channel.add(message);
    QCoreApplication::sendPostedEvents();
  }
  const double messages = double(state.iterations()) * n;
  state.counters["allocs_per_message"] = double(g_allocations.load() - start) / messages;
  state.counters["ns_per_message"] =
      benchmark::Counter(messages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (seen != size_t(messages) * message.payload.size()) state.SkipWithError("not delivered");
}

void SameTurn(benchmark::State& state) {
  BroadcastStream<MessageInfo> stream;
  size_t seen = 0;
  Subscription sub = stream.listen([&](const MessageInfo& m) { seen += m.payload.size(); });
  const MessageInfo message = positionMessage();
  const uint64_t start = g_allocations.load();
  for (auto _ : state) stream.add(message);
  state.counters["allocs_per_message"] = double(g_allocations.load() - start) / double(state.iterations());
  if (seen != size_t(state.iterations()) * message.payload.size()) state.SkipWithError("not delivered");
}
}  // namespace

BENCHMARK(LaterTurn)->Arg(1)->Arg(4);
BENCHMARK(SameTurn);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // deliveries are posted to the event loop
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
