/*
 * Checks how a list of network addresses becomes the texts offered to the user, and how a provider
 * repeats that listing on a timer. The address rules are tested as a plain function on made-up
 * listings, then once on the addresses of the machine running the test. The polling tests inject a
 * listing function and a fake clock, so nothing is listed until the clock is advanced.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "testkit/src/fake_clock.h"
#include "kelvane/providers/network_interfaces_provider.h"

namespace {

struct ListingCase {
  const char* name;
  std::optional<QStringList> listed;  // none: the listing failed
  QStringList expected;
};

class AddressRulesTest : public ::testing::TestWithParam<ListingCase> {};

// A failed listing (nullopt) gives no texts at all, while a listing that worked but found nothing
// still gives the loopback text.
TEST_P(AddressRulesTest, KeepsRoutableAddressesInOrderThenLoopbackText) {
  std::optional<QList<QHostAddress>> listing;
  if (GetParam().listed) {
    listing.emplace();
    for (const QString& text : *GetParam().listed) listing->append(QHostAddress(text));
  }
  EXPECT_EQ(NetworkInterfacesProvider::addressTexts(listing), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AddressRulesTest,
    ::testing::Values(
        ListingCase{"oneCard", QStringList{"192.168.168.5", "2001:db8::5"}, {"192.168.168.5", "2001:db8::5", "127.0.0.1"}},
        ListingCase{"platformOrderKept", QStringList{"10.0.0.2", "192.168.1.1", "10.0.0.1"},
                    {"10.0.0.2", "192.168.1.1", "10.0.0.1", "127.0.0.1"}},
        ListingCase{"loopbackAndLinkLocalLeftOut",
                    QStringList{"127.0.0.1", "::1", "169.254.3.4", "fe80::1", "172.16.0.9"},
                    {"172.16.0.9", "127.0.0.1"}},
        ListingCase{"noAddresses", QStringList{}, {"127.0.0.1"}},
        ListingCase{"listingFailed", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The machine's addresses are unknown here, so only the rules that hold for any listing are
// checked. An empty result would mean that the listing failed.
TEST(SystemAddressListingTest, EndsWithTheLoopbackTextAndHoldsNoLoopbackAddress) {
  QStringList texts = NetworkInterfacesProvider::addressTexts(NetworkInterfacesProvider::listSystemAddresses());
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.back(), "127.0.0.1");
  // The closing text is itself a loopback address and would fail the checks below.
  texts.removeLast();
  for (const QString& t : texts) {
    QHostAddress a(t);
    EXPECT_FALSE(a.isNull()) << t.toStdString();
    EXPECT_FALSE(a.isLoopback()) << t.toStdString();
    EXPECT_FALSE(a.isLinkLocal()) << t.toStdString();
  }
}

class NetworkPollTest : public ::testing::Test {
 protected:
  std::optional<QList<QHostAddress>> list() {
    // Counted before the failure check, so failed listings count too.
    ++listings;
    if (failNext) return std::nullopt;
    return QList<QHostAddress>{QHostAddress(current)};
  }
  FakeClock clock;
  int listings = 0;
  bool failNext = false;
  QString current = "192.168.168.5";
};

TEST_F(NetworkPollTest, FirstListingInTheNextTurnThenEveryTwoSeconds) {
  NetworkInterfacesProvider provider(clock, [this] { return list(); });
  std::vector<QStringList> seen;
  auto sub = provider.listen([&](const AsyncValue<QStringList>&, const AsyncValue<QStringList>& next) {
    // A failed listing must also arrive as data, with an empty list, and not as an error.
    ASSERT_TRUE(next.isData());
    seen.push_back(*next.value());
  });
  EXPECT_TRUE(provider.loading());
  EXPECT_EQ(listings, 0);
  clock.advance(Millis(0));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (QStringList{"192.168.168.5", "127.0.0.1"}));
  clock.advance(Millis(1999));
  EXPECT_EQ(seen.size(), 1u);
  clock.advance(Millis(1));
  ASSERT_EQ(seen.size(), 2u);  // a new list even though nothing changed
  EXPECT_EQ(seen[1], seen[0]);
  current = "10.1.1.1";
  // The address changes together with the failure, so the poll at 4000 ms gives an empty list and
  // the new address is first seen at 6000 ms.
  failNext = true;
  clock.advance(Millis(2000));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[2].isEmpty());
  failNext = false;
  clock.advance(Millis(2000));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3], (QStringList{"10.1.1.1", "127.0.0.1"}));
  EXPECT_EQ(provider.property("addresses").toStringList(), seen[3]);
}

TEST_F(NetworkPollTest, DisposedProviderListsNothingMore) {
  auto provider = std::make_unique<NetworkInterfacesProvider>(clock, [this] { return list(); });
  QSignalSpy spy(provider.get(), &StateHolder::changed);
  clock.advance(Millis(2000));
  // One listing from the first turn and one at 2000 ms, both run by the single advance.
  EXPECT_EQ(listings, 2);
  provider->dispose();
  clock.advance(Millis(10000));
  EXPECT_EQ(listings, 2);
  EXPECT_EQ(spy.count(), 2);
  provider.reset();
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
