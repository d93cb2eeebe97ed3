// The station in this process, its window closed while a call on the database's worker
// never answers: the exit goes on without the services' disposal once its limit on the
// station's clock is up, and tearing the station down then waits for nothing. When the
// call answers at last, what was left waiting ends touching nothing that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QQuickWindow>

#include "kelvane/app/shell/exit_controller.h"
#include "kelvane/storage/sqlite_database.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"

namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool entered = false;
};

TEST(StationExit, AHeldDatabaseCallHoldsTheWindowsCloseOnlyForTheDisposalsLimit) {
  FlightStationOptions options = FlightStationOptions::withoutAircraft();
  options.exitStopsTheStation = true;
  auto fs = std::make_unique<FlightStation>(options);
  const Status started = fs->start();
  ASSERT_TRUE(started.ok()) << started.error()->format();

  auto gate = std::make_shared<Gate>();
  std::shared_ptr<SqliteDatabase> db = fs->station->services().appDatabase().database();
  auto held = db->run<Unit>([gate](SqlConnection&) -> Result<Unit> {
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->open; });
    return Unit{};
  });
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->entered; }));
  }

  QQuickWindow* window = fs->window->window();
  ExitController& exit = fs->window->app().exitController();
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(exit.shuttingDown());
  ASSERT_TRUE(spinUntil([&] { return fs->station->services().disposed(); }));
  fs->h.clock.advance(kDisposeLimit - Millis(1));
  QCoreApplication::processEvents();
  EXPECT_FALSE(exit.finished());
  fs->h.clock.advance(Millis(1));
  ASSERT_TRUE(spinUntil([&] { return exit.finished(); }));

  // Should the teardown wait for the call, this opens the gate after a while so that the
  // test fails instead of hanging.
  std::atomic<bool> teardownWaited{false};
  std::thread rescue([gate, &teardownWaited] {
    std::unique_lock lock(gate->mutex);
    if (!gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; })) {
      teardownWaited = true;
      gate->open = true;
      gate->changed.notify_all();
    }
  });
  fs.reset();
  EXPECT_FALSE(teardownWaited.load());
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->changed.notify_all();
  }
  rescue.join();
  // The call answers, then the database's close behind it, whose waiter is gone.
  ASSERT_TRUE(spinUntil([&] { return db->isClosed() && db.use_count() == 1; }));
  (void)spinTask(std::move(held));
}

}  // namespace
