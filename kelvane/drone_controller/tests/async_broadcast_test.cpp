#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "kelvane/drone_controller/async_broadcast.h"

namespace {

// One turn of the event loop's posted calls.
void turn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

struct BroadcastFixture : ::testing::Test {
  DeliveryContext context = makeDeliveryContext();
  std::unique_ptr<AsyncBroadcast<std::string>> broadcast = std::make_unique<AsyncBroadcast<std::string>>(context.get());
  std::vector<std::string> seen;
  int done = 0;
};

// Over many turns, whatever storage the turns share: a turn delivers what was added
// before it, in order; what a listener adds meanwhile comes in the next turn, behind it.
TEST_F(BroadcastFixture, EachTurnDeliversWhatCameBeforeItInOrder) {
  Subscription s = broadcast->listen([&](const std::string& e) {
    seen.push_back(e);
    if (e.size() == 1) broadcast->add(e + "'");
  });
  std::vector<std::string> expected;
  for (int t = 0; t < 6; ++t) {
    std::vector<std::string> added;
    for (int i = 0; i <= t % 3; ++i) added.push_back(std::string(1, char('a' + 3 * t + i)));
    for (const std::string& e : added) broadcast->add(e);
    EXPECT_EQ(seen, expected) << "nothing arrives inside add, turn " << t;
    turn();
    std::vector<std::string> echoes;
    for (const std::string& e : added) {
      expected.push_back(e);
      echoes.push_back(e + "'");
    }
    ASSERT_EQ(seen, expected) << "turn " << t;
    turn();  // the listener's own additions, in the order it made them
    expected.insert(expected.end(), echoes.begin(), echoes.end());
    ASSERT_EQ(seen, expected) << "echoes of turn " << t;
  }
}

// A long event is delivered whole to every listener, each getting the same text.
TEST_F(BroadcastFixture, EveryListenerGetsTheWholeEvent) {
  const std::string big(300, 'x');  // beyond any short-string buffer
  std::vector<std::string> other;
  Subscription a = broadcast->listen([&](const std::string& e) { seen.push_back(e); });
  Subscription b = broadcast->listen([&](const std::string& e) { other.push_back(e); });
  broadcast->add(big);
  broadcast->add(big + "y");
  turn();
  EXPECT_EQ(seen, (std::vector<std::string>{big, big + "y"}));
  EXPECT_EQ(other, seen);
}

TEST_F(BroadcastFixture, FinishDeliversFirstAndCloseDrops) {
  Subscription s = broadcast->listen([&](const std::string& e) { seen.push_back(e); }, [&] { ++done; });
  broadcast->add("1");
  broadcast->finish();
  broadcast->add("after finish");
  EXPECT_EQ(done, 0);
  turn();
  EXPECT_EQ(seen, (std::vector<std::string>{"1"}));
  EXPECT_EQ(done, 1);

  auto second = std::make_unique<AsyncBroadcast<std::string>>(context.get());
  Subscription t = second->listen([&](const std::string& e) { seen.push_back(e); }, [&] { ++done; });
  second->add("dropped");
  second->close();
  turn();
  EXPECT_EQ(seen, (std::vector<std::string>{"1"}));
  EXPECT_EQ(done, 2);
}

// The owner destroyed by a listener: the rest of that turn's events reach no one.
TEST_F(BroadcastFixture, OwnerDestroyedInsideADeliveryDropsTheRest) {
  Subscription s = broadcast->listen([&](const std::string& e) {
    seen.push_back(e);
    if (e == "2") broadcast.reset();
  }, [&] { ++done; });
  for (const char* e : {"1", "2", "3"}) broadcast->add(e);
  turn();
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(done, 1);
  turn();
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
