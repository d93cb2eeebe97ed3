/*
 * Drives the registration page state with a flag, an aircraft cache and actions that the test
 * controls. A tap only calls an action; the button changes when the flag source changes, so the
 * tests play the part of the registrator by setting it. Stored aircraft reach the page through the
 * cache's notifications, both as a list of texts and as a row model. Outcomes of unregistering
 * come back as reports, which settle() delivers.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "kelvane/app/maintenance/pairing/tests/pairing_test_support.h"
#include "kelvane/app/maintenance/pairing/registration_page_state.h"
#include "testkit/src/run_task.h"
#include "kelvane/storage/services/drone_cache.h"

namespace {

Task<> nothingToDo() { co_return; }

class RegistrationPageTest : public ReportsTest {
 protected:
  RegistrationPageTest() {
    // Counts the call and leaves the flag alone, so a test can tell a tap from the change of state
    // that normally follows it.
    actions.startRegistration = [this] { ++starts; return nothingToDo(); };
    actions.stopRegistration = [this] { ++stops; return nothingToDo(); };
    actions.unregister = [this](NodeAddress a) {
      unregistered.push_back(a.value());
      // The result is read when the action is called, so a test can change it between calls on the
      // same page.
      return readyStatus(unregisterResult);
    };
  }
  // Storing also notifies the cache's listeners, so an open page sees the new aircraft without a
  // further step.
  void put(uint32_t address) {
    RegisteredDrone d;
    d.nodeAddress = NodeAddress(address);
    cache.put(d.nodeAddress, d);
  }

  ValueNotifier<bool> flagSource{false};
  RegistrationActiveNotifier flag{flagSource};
  DroneCache cache;
  AllDronesProvider drones{cache, [this] { return cache.values(); }};
  PairingActions actions;
  int starts = 0;
  int stops = 0;
  std::vector<uint32_t> unregistered;
  Status unregisterResult;
};

TEST_F(RegistrationPageTest, TheButtonFollowsTheFlagAndTapsStartOrStopAsShown) {
  RegistrationPageState page(flag, drones, actions, reporter);
  QSignalSpy flagChanged(&page, &RegistrationPageState::registrationActiveChanged);
  EXPECT_EQ(page.pairingButtonText(), QString("Start registration"));
  page.togglePairing();
  EXPECT_EQ(starts, 1);
  // The registrator turned the flag on; a start that failed would leave it off.
  flagSource.set(true);
  EXPECT_EQ(page.pairingButtonText(), QString("Registration active"));
  page.togglePairing();
  EXPECT_EQ(stops, 1);
  // The time-out ends pairing: the button returns by itself.
  flagSource.set(false);
  EXPECT_EQ(page.pairingButtonText(), QString("Start registration"));
  // One signal for each change of the flag, on and then off. The two taps sent none of their own.
  EXPECT_EQ(flagChanged.count(), 2);
  EXPECT_EQ(starts, 1);
}

// The flag is on before the page exists, so no change will be notified: the page has to read the
// current value itself. A tap must then stop pairing, not start it.
TEST_F(RegistrationPageTest, APageOpenedWhilePairingRunsShowsItActive) {
  flagSource.set(true);
  RegistrationPageState page(flag, drones, actions, reporter);
  EXPECT_TRUE(page.registrationActive());
  page.togglePairing();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(starts, 0);
}

TEST_F(RegistrationPageTest, TheListShowsAddressesOrTheEmptyText) {
  RegistrationPageState page(flag, drones, actions, reporter);
  QSignalSpy dronesChanged(&page, &RegistrationPageState::dronesChanged);
  EXPECT_FALSE(page.hasDrones());
  EXPECT_EQ(page.emptyListText(), QString("No drones registered yet"));
  put(0x00ABCDEF);
  EXPECT_TRUE(page.hasDrones());
  // The two leading zeros of 0x00ABCDEF are not shown.
  EXPECT_EQ(page.droneAddressTexts(), QStringList({"ABCDEF"}));
  EXPECT_EQ(dronesChanged.count(), 1);
}

// The reason is appended only for the error made for the user, and it is that error's own text,
// "Timeout", not the "Request timeout" wrapped inside it. The internal error's message stays out
// of the report.
TEST_F(RegistrationPageTest, UnregisterReportsItsOutcome) {
  const struct {
    const char* name;
    Status result;
    UserErrorReport report;
  } cases[] = {
      {"success", Status(), infoReport("Drone unregistered")},
      {"mismatch", Status(makeInternalError("Active drone manager address mismatch")),
       errorReport("Failed to unregister drone")},
      {"timeout", Status(makeUserError("Timeout", makeTimeoutError("Request timeout"))),
       errorReport("Failed to unregister drone. Reason: Timeout")},
  };
  RegistrationPageState page(flag, drones, actions, reporter);
  for (const auto& c : cases) {
    reports.clear();
    unregisterResult = c.result;
    runTask(page.unregister(NodeAddress(0x1100002A)));
    settle();
    EXPECT_EQ(reports, std::vector<UserErrorReport>{c.report}) << c.name;
  }
  // Round brackets make three copies of the address, one for each case. Braces would make a list
  // of the two numbers.
  EXPECT_EQ(unregistered, (std::vector<uint32_t>(3, 0x1100002A)));
}

TEST_F(RegistrationPageTest, UnregisterRowTakesTheRowsAddressAndIgnoresOtherRows) {
  put(0x10);
  put(0x20);
  RegistrationPageState page(flag, drones, actions, reporter);
  // Two aircraft are stored, so the valid rows are 0 and 1. These two calls hit the values just
  // outside both ends.
  page.unregisterRow(-1);
  page.unregisterRow(2);
  page.unregisterRow(1);
  settle();
  EXPECT_EQ(unregistered, std::vector<uint32_t>{0x20});
  // A single report shows that the ignored rows also stay silent instead of reporting a failure.
  EXPECT_EQ(reports, std::vector<UserErrorReport>{infoReport("Drone unregistered")});
}

// The rows the page lists: one per stored aircraft, its address text under the role
// "addressText", following the storage's notifications.
TEST_F(RegistrationPageTest, TheRowsModelFollowsTheStoredAircraft) {
  put(0x10);
  RegistrationPageState page(flag, drones, actions, reporter);
  QAbstractItemModel* rows = page.droneRows();
  ASSERT_NE(rows, nullptr);
  // Checks the model's own rules at each change it signals, such as row counts matching announced
  // insertions, and aborts the test on a breach. It has to be attached before the second aircraft
  // is stored.
  QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The role is found by its name, as a QML delegate finds it. The default of -1 marks a missing
  // name, since key() would otherwise return 0, which is a real role.
  const int addressRole = rows->roleNames().key("addressText", -1);
  ASSERT_NE(addressRole, -1);
  // Reads the texts through the model's public interface, so they can be compared with the page's
  // separate list.
  auto shown = [&] {
    QStringList texts;
    for (int row = 0; row < rows->rowCount(); ++row) texts << rows->data(rows->index(row, 0), addressRole).toString();
    return texts;
  };
  EXPECT_EQ(shown(), QStringList({"10"}));
  put(0x00ABCDEF);
  EXPECT_EQ(shown(), page.droneAddressTexts());
  EXPECT_EQ(rows->rowCount(), 2);
  // With two rows, index(2, 0) is an invalid index, for which data() must return an empty QVariant
  // instead of reading past the end.
  EXPECT_FALSE(rows->data(rows->index(2, 0), addressRole).isValid());
}

}  // namespace
