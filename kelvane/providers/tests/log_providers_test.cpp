/*
 * Checks that one log service is built by the injected factory and then follows two holders: the
 * configuration decides its buffer size, and the active aircraft decides whose messages it
 * records. Tests push messages into an aircraft's two streams and read the result back as the
 * service's entry count, so a stream that was not let go shows up as an extra entry. The count of
 * factory calls shows whether a change was applied to the existing service or led to a new one.
 * The holders keep bare pointers to the streams, so an aircraft is taken out of the holder before
 * it is destroyed in mid-test.
 */
#include <gtest/gtest.h>

#include "kelvane/providers/config_providers.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/providers/log_providers.h"

namespace {

MessageInfo message(uint8_t id) {
  Bytes payload{1, 2, 3, 4};
  MessageInfo info;
  info.id = id;
  // The size is read before the payload is moved away on the next line; after the move it could no
  // longer be relied on.
  info.size = uint32_t(payload.size());
  info.payload = SharedBytes(std::move(payload));
  return info;
}

AppConfig configWithBuffer(int mb) {
  AppConfig c = AppConfig::defaults();
  c.logBufferSizeMb = mb;
  return c;
}

struct Aircraft {
  BroadcastStream<MessageInfo> incoming;
  BroadcastStream<MessageInfo> outgoing;
  // Hands out pointers to its own members, so the result is valid only as long as this object
  // lives and stays where it is.
  AircraftMessageStreams streams() { return {&incoming, &outgoing}; }
};

class UlgLogServiceProviderTest : public ::testing::Test {
 protected:
  // The returned function writes to the fixture's counters through this, and the service it makes
  // runs on the fixture's clock.
  UlgLogServiceFactory factory() {
    return [this](int mb) {
      ++made;
      madeWithMb = mb;
      return std::make_unique<UlgLogService>(mb, TopicRegistry{}, clock, [] { return std::nullopt; });
    };
  }
  FakeClock clock;
  ValueHolder<AppConfig> config{configWithBuffer(2)};
  ValueHolder<AircraftMessageStreams> aircraft;
  int made = 0;
  int madeWithMb = 0;
};

// The aircraft is set before the provider exists, so the service has to start from the holder's
// current value, without any change being notified.
TEST_F(UlgLogServiceProviderTest, MadeOnceWithTheConfiguredSizeAndStartedOnTheActiveAircraft) {
  Aircraft a;
  aircraft.set(a.streams());
  UlgLogServiceProvider provider(config, aircraft, factory());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(madeWithMb, 2);
  UlgLogService& service = provider.service();
  EXPECT_EQ(provider.value(), &service);
  EXPECT_EQ(service.maxBufferBytes(), 2 * kBytesPerMiB);
  EXPECT_TRUE(service.isStarted());
  a.incoming.add(message(2));
  a.outgoing.add(message(37));
  EXPECT_EQ(service.entryCount(), 2u);
}

TEST_F(UlgLogServiceProviderTest, FollowsTheActiveAircraftAndKeepsTheBuffer) {
  UlgLogServiceProvider provider(config, aircraft, factory());
  UlgLogService& service = provider.service();
  EXPECT_FALSE(service.isStarted());  // no aircraft yet

  auto first = std::make_unique<Aircraft>();
  aircraft.set(first->streams());
  EXPECT_TRUE(service.isStarted());
  first->incoming.add(message(2));

  aircraft.set(AircraftMessageStreams{});  // unpaired
  EXPECT_FALSE(service.isStarted());
  // Sent while no aircraft is active, so the count stays at the 1 entry recorded before.
  first->incoming.add(message(5));
  EXPECT_EQ(service.entryCount(), 1u);
  first.reset();

  Aircraft second;
  aircraft.set(second.streams());
  EXPECT_TRUE(service.isStarted());
  second.incoming.add(message(7));
  second.outgoing.add(message(37));
  EXPECT_EQ(service.entryCount(), 3u);  // the messages of the first aircraft remain
  EXPECT_EQ(made, 1);
}

// Here one aircraft replaces another with no empty value between them, so the provider itself must
// let go of both old streams.
TEST_F(UlgLogServiceProviderTest, ReplacedAircraftIsNoLongerRecorded) {
  Aircraft a, b;
  aircraft.set(a.streams());
  UlgLogServiceProvider provider(config, aircraft, factory());
  aircraft.set(b.streams());
  a.incoming.add(message(2));
  a.outgoing.add(message(2));
  EXPECT_EQ(provider.service().entryCount(), 0u);
  b.outgoing.add(message(2));
  EXPECT_EQ(provider.service().entryCount(), 1u);
}

// The first change leaves the size at 2 MiB, the second raises it to 5 MiB, and the factory count
// of 1 shows that the same service was resized.
TEST_F(UlgLogServiceProviderTest, ConfigurationChangesResizeTheBuffer) {
  UlgLogServiceProvider provider(config, aircraft, factory());
  AppConfig unrelated = configWithBuffer(2);
  unrelated.languageCode = "es";
  config.set(unrelated);
  EXPECT_EQ(provider.service().maxBufferBytes(), 2 * kBytesPerMiB);
  config.set(configWithBuffer(5));
  EXPECT_EQ(provider.service().maxBufferBytes(), 5 * kBytesPerMiB);
  EXPECT_EQ(made, 1);
}

// The service can still be asked after dispose. Neither holder has a listener left, so setting
// another aircraft cannot start it again.
TEST_F(UlgLogServiceProviderTest, DisposeStopsTheServiceAndTheFollowing) {
  Aircraft a;
  aircraft.set(a.streams());
  UlgLogServiceProvider provider(config, aircraft, factory());
  provider.dispose();
  EXPECT_FALSE(provider.service().isStarted());
  EXPECT_FALSE(aircraft.hasListeners());
  EXPECT_FALSE(config.hasListeners());
  Aircraft b;
  aircraft.set(b.streams());
  EXPECT_FALSE(provider.service().isStarted());
}

// The wiring the service manager uses: its notifier of the active manager, forwarded and
// mapped to the manager's two streams.
struct FakeDroneManager {
  Aircraft aircraft;
};

TEST_F(UlgLogServiceProviderTest, FollowsAServiceOwnedActiveManagerThroughAComputedHolder) {
  ValueNotifier<std::shared_ptr<FakeDroneManager>> activeDroneManager;
  ChangeNotifierHolder<std::shared_ptr<FakeDroneManager>> active(activeDroneManager);
  // A null manager is mapped to empty streams, which the provider treats as no aircraft.
  ComputedHolder<AircraftMessageStreams> streams(active, [](const std::shared_ptr<FakeDroneManager>& manager) {
    return manager ? manager->aircraft.streams() : AircraftMessageStreams{};
  });
  UlgLogServiceProvider provider(config, streams, factory());
  EXPECT_FALSE(provider.service().isStarted());

  auto first = std::make_shared<FakeDroneManager>();
  activeDroneManager.set(first);
  first->aircraft.incoming.add(message(2));
  EXPECT_EQ(provider.service().entryCount(), 1u);

  auto second = std::make_shared<FakeDroneManager>();
  activeDroneManager.set(second);  // replaced: the old manager is no longer recorded
  first->aircraft.incoming.add(message(2));
  second->aircraft.outgoing.add(message(37));
  // One entry from each manager; the message the first one sent after being replaced is not among
  // them.
  EXPECT_EQ(provider.service().entryCount(), 2u);

  activeDroneManager.set(nullptr);
  first.reset();
  second.reset();  // disposed after being cleared from the holder
  EXPECT_FALSE(provider.service().isStarted());
}

}  // namespace
