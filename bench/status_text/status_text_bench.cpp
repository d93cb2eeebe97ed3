// What one status text costs the station after n earlier ones, n from 1 to 100,000 (a
// faulty aircraft repeating a 200-byte text in a loop sends 500 a second): the text's
// datagram through the real link (router, transport, the controller's channel and its
// decoding) into the controller's status-text log, the status-text holder, and the
// calibration page's state with its rows. The cost must not grow with n: the log is
// bounded and appended to, and the page takes the one new row.
// Reported per text: ns_per_text; rows, the page's rows afterwards.
#include <benchmark/benchmark.h>
#include <QCoreApplication>

#include <memory>
#include <string>

#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/app/maintenance/calibration_state.h"
#include "kelvane/drone_manager/drone_manager.h"
#include "kelvane/flight/flight_controller.h"
#include "testkit/drone/drone_link_harness.h"
#include "zelkora/types/manet/status_text_gen.h"

namespace {

using namespace drone_test;

// No flight record is ever asked for here.
class NoFlights : public FlightRecords {
 public:
  Task<Result<std::optional<Flight>>> createFlight(NodeAddress, std::set<qint64>, std::optional<double>) override {
    co_return std::optional<Flight>();
  }
  Task<Status> markFlightFinished(FlightId) override { co_return Status{}; }
  Task<Status> markActiveFlightsFinished(NodeAddress) override { co_return Status{}; }
  Task<Result<std::optional<Flight>>> getFlightById(FlightId) override { co_return std::optional<Flight>(); }
};

// No maintenance aircraft: the page's buttons are not pressed.
ValueHolder<MaintenanceAircraftPtr>& noMaintenanceAircraft() {
  static ValueHolder<MaintenanceAircraftPtr> none{nullptr};
  return none;
}

void AfterEarlierTexts(benchmark::State& state) {
  const size_t earlier = size_t(state.range(0));
  DroneLinkHarness link;
  DroneController& controller = *link.controller;
  auto flights = std::make_unique<FlightController>(controller, std::make_shared<NoFlights>());
  auto manager = std::make_shared<DroneManager>(RegisteredDrone{QString(), kAircraft, QDateTime::currentDateTime()},
                                                std::move(link.controller), std::move(flights));
  ValueHolder<DroneManagerPtr> active{manager};
  TotalStatusTextProvider holder(active);
  FakeClock clock;
  UserReporter reporter(clock);
  CalibrationState page(noMaintenanceAircraft(), holder, reporter);

  const std::string text(200, 'E');
  StatusTextLog& log = manager->droneController().totalStatusText();
  for (size_t i = 1; i < earlier; ++i) log.append(text);
  uint32_t n = 0;
  link.sendFromAircraft(StatusText(n++, VehicleStatusTextSeverity{}, text));  // the page's first notification
  link.pump();
  for (auto _ : state) {
    link.sendFromAircraft(StatusText(n++, VehicleStatusTextSeverity{}, text));
    link.pump();
  }
  state.counters["ns_per_text"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                    benchmark::Counter::kInvert);
  state.counters["rows"] = double(page.log()->rowCount());
  if (log.appended() != earlier + state.iterations()) state.SkipWithError("texts lost");
  manager->dispose();
  // What the event loop would have deleted meanwhile, so that runs do not weigh on the next.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}  // namespace

BENCHMARK(AfterEarlierTexts)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10'000)->Arg(100'000);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // deliveries are posted to the event loop
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
