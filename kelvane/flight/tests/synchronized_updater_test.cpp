/*
 * Drives SynchronizedUpdater with numbered states sent through an AsyncBroadcast and checks what
 * its handlers see. Handlers note their previous and current state in a shared log, or count their
 * calls, and a Completer can hold one suspended in the middle of a run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "kelvane/flight/synchronized_updater.h"

namespace {

struct Num {
  int value = 0;
  Num copy() const { return *this; }
};

// No event loop runs inside a test body, so posted events are delivered by hand.
void runPosted() {
  for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
}

Task<> waitFor(Completer<Unit> gate) { (void)co_await gate.wait(); }
Task<> nothing() { co_return; }

// Members are destroyed in reverse order, so the updater goes before the stream it was built on,
// and the stream before its context.
struct UpdaterFixture {
  QObject context;
  AsyncBroadcast<Num> stream{&context};
  std::unique_ptr<SynchronizedUpdater<Num>> updater = std::make_unique<SynchronizedUpdater<Num>>(stream);
  std::vector<std::string> log;  // "<handler>:<previous or ->:<current>"

  void add(int v) {
    stream.add(Num{v});
    runPosted();
  }
  static std::string text(const std::optional<Num>& n) { return n ? std::to_string(n->value) : "-"; }
};

}  // namespace

TEST(SynchronizedUpdaterTest, StatesArrivingWhileHandlersRunAreDroppedAndPreviousIsTheLastProcessed) {
  UpdaterFixture f;
  std::optional<Completer<Unit>> gate;
  f.updater->addHandler([&](std::optional<Num> prev, Num cur) {
    f.log.push_back("a:" + UpdaterFixture::text(prev) + ":" + std::to_string(cur.value));
    return gate ? waitFor(*gate) : nothing();
  });
  f.updater->addHandler([&](std::optional<Num> prev, Num cur) {
    f.log.push_back("b:" + UpdaterFixture::text(prev) + ":" + std::to_string(cur.value));
    return nothing();
  });
  // Set before state 1 is sent, so that handler a suspends and the run is still open when states 2
  // and 3 arrive.
  gate.emplace();
  f.add(1);
  EXPECT_TRUE(f.updater->isBusy());
  f.add(2);
  f.add(3);
  gate->complete(Unit{});  // b of state 1 runs only now
  gate.reset();
  f.add(4);
  EXPECT_EQ(f.log, (std::vector<std::string>{"a:-:1", "b:-:1", "a:1:4", "b:1:4"}));
  EXPECT_FALSE(f.updater->isBusy());
}

TEST(SynchronizedUpdaterTest, HandlerThatThrowsDoesNotStopTheOthersOrLaterStates) {
  UpdaterFixture f;
  f.updater->addHandler([](std::optional<Num>, Num cur) -> Task<> {
    // The lambda is no coroutine, so this throws from the call itself, before there is a Task to
    // await.
    if (cur.value == 1) throw std::runtime_error("boom");
    return nothing();
  });
  f.updater->addHandler([&](std::optional<Num> prev, Num cur) {
    f.log.push_back(UpdaterFixture::text(prev) + ":" + std::to_string(cur.value));
    return nothing();
  });
  f.add(1);
  f.add(2);
  EXPECT_EQ(f.log, (std::vector<std::string>{"-:1", "1:2"}));
}

TEST(SynchronizedUpdaterTest, UpdaterDestroyedWhileAHandlerWaitsEndsTheRunQuietly) {
  UpdaterFixture f;
  Completer<Unit> gate;
  int second = 0;
  f.updater->addHandler([&](std::optional<Num>, Num) { return waitFor(gate); });
  f.updater->addHandler([&](std::optional<Num>, Num) {
    ++second;
    return nothing();
  });
  f.add(1);
  // The first handler is still suspended on the gate here; completing it afterwards must not start
  // the second.
  f.updater.reset();
  gate.complete(Unit{});
  EXPECT_EQ(second, 0);
}
