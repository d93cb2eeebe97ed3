/*
 * Checks the address text, then drives a real cache and a plain flag to see that both holders pass
 * on each change. The tests compare the current value as well as the number of notifications, so a
 * lost or doubled one fails too.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "kelvane/app/maintenance/pairing/drone_providers.h"
#include "kelvane/storage/services/drone_cache.h"

namespace {

// Aircraft made here differ only in their address, which is what the tests compare.
RegisteredDrone drone(uint32_t address) {
  RegisteredDrone d;
  d.nodeAddress = NodeAddress(address);
  d.encryptionKey = "00";
  return d;
}

TEST(NodeAddressText, UpperCaseHexWithoutPrefixOrLeadingZeros) {
  // The cases cover zero, padding that must vanish (0x0000ABCD gives "ABCD"), zeros at the end
  // that must stay, and the largest 32-bit value.
  const struct {
    uint32_t address;
    const char* text;
  } cases[] = {
      {0x0, "0"}, {0x1, "1"}, {0x0000ABCD, "ABCD"}, {0x1100002A, "1100002A"}, {0xFFFFFFFF, "FFFFFFFF"},
      {0x00F00000, "F00000"},
  };
  for (const auto& c : cases) EXPECT_EQ(nodeAddressText(NodeAddress(c.address)), QString(c.text)) << c.address;
}

TEST(AllDronesProvider, FollowsEveryCacheChangeInTheCachesOrder) {
  DroneCache cache;
  // Put before the provider exists, so it shows in the first read but not in the counts below.
  cache.put(NodeAddress(0x20), drone(0x20));
  AllDronesProvider provider(cache, [&cache] { return cache.values(); });
  EXPECT_EQ(provider.nodeAddressTexts(), QStringList({"20"}));

  QSignalSpy changed(&provider, &StateHolder::changed);
  std::vector<size_t> sizesSeen;
  Subscription s = provider.listen([&](const auto&, const auto& next) { sizesSeen.push_back(next.size()); });

  cache.put(NodeAddress(0xA), drone(0xA));
  // "20" stays ahead of "A": the order is that of insertion, not of the numbers.
  EXPECT_EQ(provider.nodeAddressTexts(), QStringList({"20", "A"}));
  cache.put(NodeAddress(0x20), drone(0x20));  // replacing keeps the place, still a change
  EXPECT_EQ(provider.nodeAddressTexts(), QStringList({"20", "A"}));
  cache.remove(NodeAddress(0x20));
  EXPECT_EQ(provider.nodeAddressTexts(), QStringList({"A"}));
  cache.clear();
  EXPECT_TRUE(provider.empty());
  EXPECT_EQ(provider.count(), 0);
  // One size for each change: 2 after adding 0xA, 2 after the replacement, 1 after the removal, 0
  // after the clear.
  EXPECT_EQ(sizesSeen, (std::vector<size_t>{2, 2, 1, 0}));
  EXPECT_EQ(changed.count(), 4);
}

TEST(RegistrationActiveNotifier, ForwardsTheRegistratorsFlag) {
  ValueNotifier<bool> flag(false);
  RegistrationActiveNotifier holder(flag);
  QSignalSpy changed(&holder, &StateHolder::changed);
  flag.set(true);
  EXPECT_TRUE(holder.value());
  flag.set(false);
  EXPECT_FALSE(holder.value());
  // Both values differ from the one before, so each set notifies once.
  EXPECT_EQ(changed.count(), 2);
}

}  // namespace
