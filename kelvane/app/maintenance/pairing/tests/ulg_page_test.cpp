/*
 * Runs the log page state over a real log service, configuration store and exporter, with a fake
 * clock in place of time. Messages enter through two streams into the service's buffer, and the
 * page picks up the figures when it refreshes. Typed sizes go through the configuration notifier
 * into the database, while export outcomes come back through the export state that the page
 * listens to. In this fixture nothing passes a saved size on to the service, which keeps the 2 MiB
 * it was made with.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

#include "kelvane/app/maintenance/pairing/tests/pairing_test_support.h"
#include "testkit/src/run_task.h"
#include "testkit/station/temp_app_folder.h"
#include "kelvane/app/maintenance/pairing/ulg_page_state.h"

namespace {

// The size field and the payload length agree; the payload's content does not matter to these
// tests.
MessageInfo message(uint8_t id, size_t size) {
  MessageInfo m;
  m.id = id;
  m.size = uint32_t(size);
  m.payload = SharedBytes(Bytes(size, 7));
  return m;
}

TopicRegistry registry() {
  TopicRegistry r;
  // Describes the id that the tests give to their messages.
  r.add(1, TopicInfo{"heartbeat", "heartbeat", "uint64_t time;"});
  return r;
}

// A fresh application folder with the configuration notifier over its app.db, a real flight-data log service
// exporting into a temporary folder, and the export state over that service.
class UlgPageTest : public ReportsTest {
 protected:
  UlgPageTest() {
    AppConfig initial;
    initial.logBufferSizeMb = 2;
    config = std::make_unique<AppConfigNotifierProvider>(std::make_unique<AppConfigNotifier>(initial, *configDb));
    service.start(incoming, outgoing);
  }
  // The trigger makes SQLite abort each insert into the configuration table, so a save fails
  // inside the real store while the rest of the database keeps working.
  void refuseConfigSaves() {
    Status s = folder.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON app_config BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ASSERT_TRUE(s.ok()) << s.error()->format();
  }
  std::unique_ptr<UlgPageState> open() {
    return std::make_unique<UlgPageState>(*config, service, exportState, reporter, clock);
  }

  // The folder comes before the members below that are initialised from it: the export path and
  // the pointer to the configuration service.
  TempAppFolder folder{clock};
  std::optional<QString> exportFolder = folder.path();
  AppConfigDbService* configDb = folder.configDb.get();
  std::unique_ptr<AppConfigNotifierProvider> config;
  // The callback reads exportFolder when it is called, so a test can take the folder away after
  // the service has been built.
  UlgLogService service{2, registry(), clock, [this] { return exportFolder; }};
  BroadcastStream<MessageInfo> incoming;
  BroadcastStream<MessageInfo> outgoing;
  LogExportStateProvider exportState{std::make_unique<LogExportNotifier>(ulgFileExporter(service), reporter)};
};

TEST_F(UlgPageTest, TheTileRefreshesEverySecondAndShowsAClearedBuffer) {
  auto page = open();
  EXPECT_EQ(page->usageSizeText(), QString("0.0 / 2 MiB"));
  EXPECT_EQ(page->entryCountText(), QString("0 messages recorded"));
  EXPECT_FALSE(page->usageNearlyFull());
  incoming.add(message(1, 1000));
  outgoing.add(message(1, 1000));
  EXPECT_EQ(page->entryCountText(), QString("0 messages recorded"));  // not before the tick
  clock.advance(Millis(1000));
  EXPECT_EQ(page->entryCountText(), QString("2 messages recorded"));
  // Two payloads of 1000 bytes fill only about a thousandth of 2 MiB. The size text would still
  // read 0.0, so the fraction is what shows the change.
  EXPECT_GT(page->usageFraction(), 0.0);

  page->clearBuffer();  // the dialog's "Clear"
  clock.advance(Millis(1000));
  EXPECT_EQ(page->entryCountText(), QString("0 messages recorded"));
  EXPECT_EQ(page->usageSizeText(), QString("0.0 / 2 MiB"));
  EXPECT_DOUBLE_EQ(page->usageFraction(), 0.0);
}

TEST_F(UlgPageTest, ApplyStoresOnlyValidSizes) {
  // The rows build on each other: the third one stores 16, and the refused rows after it expect
  // that 16 to remain.
  const struct {
    const char* text;
    int stored;  // the configured size afterwards
    bool refused;
  } cases[] = {
      {"1", 1, false}, {"4096", 4096, false}, {" 16 ", 16, false},
      {"0", 16, true}, {"4097", 16, true},    {"", 16, true},       {"x1", 16, true},
  };
  auto page = open();
  EXPECT_EQ(page->bufferSizeText(), QString("2"));
  for (const auto& c : cases) {
    // A bar stays until it is dismissed, so one left by the row before would be taken for this
    // row's refusal.
    page->dismissSnackBar();
    page->setBufferSizeText(c.text);
    runTask(page->saveBufferSize());
    EXPECT_EQ(config->value().logBufferSizeMb, c.stored) << c.text;
    EXPECT_EQ(page->snackBarShown(), c.refused) << c.text;
    if (c.refused) {
      EXPECT_EQ(page->snackBarText(), QString("Buffer size must be between 1 and 4096 MiB"));
      EXPECT_TRUE(page->snackBarIsError());
    }
  }
  EXPECT_EQ(page->currentSettingText(),
            QString::fromUtf8("Current setting: \u206616 MiB\u2069 — oldest messages are dropped when the buffer is full."));
}

// A size saved while another change of the configuration is still being stored keeps it.
TEST_F(UlgPageTest, ASizeSavedDuringALanguageChangeKeepsTheLanguage) {
  auto page = open();
  page->setBufferSizeText("32");
  // Both changes are started before either is run to its end, so they overlap. If the page stored
  // a whole configuration it had read at the start, the old language would overwrite "es".
  Task<Status> language = config->notifier().updateLanguageCode("es");
  Task<> saving = page->saveBufferSize();
  ASSERT_TRUE(runTask(std::move(language)).ok());
  runTask(std::move(saving));
  EXPECT_EQ(config->value().languageCode, "es");
  EXPECT_EQ(config->value().logBufferSizeMb, 32);
  // Reads the stored configuration back from the database, because the value in memory could be
  // right while the stored one had lost a change.
  auto stored = runTask(configDb->getConfig());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ((*stored)->languageCode, "es");
  EXPECT_EQ((*stored)->logBufferSizeMb, 32);
}

TEST_F(UlgPageTest, SavedShowsForTwoSecondsFromTheLastSuccess) {
  auto page = open();
  page->setBufferSizeText("8");
  runTask(page->saveBufferSize());
  EXPECT_TRUE(page->sizeSaved());
  EXPECT_EQ(page->applyButtonText(), QString("Saved"));
  clock.advance(Millis(1500));
  // The saves fall at 0 and 1500 ms. At 3000 ms the first period would have ended a second ago,
  // but the second one runs until 3500 ms.
  runTask(page->saveBufferSize());
  clock.advance(Millis(1500));
  EXPECT_TRUE(page->sizeSaved());  // restarted by the second save
  clock.advance(Millis(500));
  EXPECT_FALSE(page->sizeSaved());
  EXPECT_EQ(page->applyButtonText(), QString("Apply"));
}

TEST_F(UlgPageTest, AStoreFailureShowsFailedToSaveConfigAndKeepsTheSize) {
  refuseConfigSaves();
  auto page = open();
  page->setBufferSizeText("8");
  runTask(page->saveBufferSize());
  // The value in memory must not run ahead of the database: when the insert is refused, the size
  // stays at 2.
  EXPECT_EQ(config->value().logBufferSizeMb, 2);
  EXPECT_TRUE(page->snackBarIsError());
  EXPECT_EQ(page->snackBarText(), QString("Failed to save config"));
  EXPECT_FALSE(page->sizeSaved());
}

TEST_F(UlgPageTest, ASaveEndingAfterThePageClosedShowsNothing) {
  auto page = open();
  page->setBufferSizeText("8");
  auto saving = page->saveBufferSize();
  // The page goes while its save is still held as a task. Finishing the task must not touch the
  // page, yet the new size is still stored.
  page.reset();
  runTask(std::move(saving));
  EXPECT_EQ(config->value().logBufferSizeMb, 8);
}

TEST_F(UlgPageTest, ExportShowsThePathResetsAndCanRunAgain) {
  incoming.add(message(1, 100));
  auto page = open();
  for (int round = 0; round < 2; ++round) {
    page->dismissSnackBar();
    // Started on the notifier instead of the page, so that the test can run the export to its end.
    // The page reacts as a listener, the same as for its own button.
    runTask(exportState.notifier().exportLog());
    ASSERT_TRUE(page->snackBarShown()) << round;
    EXPECT_FALSE(page->snackBarIsError());
    ASSERT_TRUE(page->snackBarText().startsWith("Log saved: " + folder.path() + "/rc_log_")) << page->snackBarText().toStdString();
    // Cuts off the label to get the bare path, which must name a file that exists.
    const QString path = page->snackBarText().mid(QString("Log saved: ").size());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(exportState.hasPath());  // reset to none by the page
    EXPECT_FALSE(page->exporting());
    clock.advance(Millis(1));  // the next file gets a later name
  }
  settle();
  EXPECT_TRUE(reports.empty());
}

TEST_F(UlgPageTest, AFailedExportReportsAndShowsTheFailureAndLeavesTheBuffer) {
  incoming.add(message(1, 100));
  // From here on the service is told that there is no folder, so the export fails in the real
  // exporter.
  exportFolder.reset();
  auto page = open();
  page->exportLog();
  settle();
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Log export failed")});
  ASSERT_TRUE(page->snackBarIsError());
  EXPECT_TRUE(page->snackBarText().startsWith("Export failed: ")) << page->snackBarText().toStdString();
  // Some text has to follow the label, whatever the wording of the failure is.
  EXPECT_GT(page->snackBarText().size(), QString("Export failed: ").size());
  EXPECT_EQ(service.entryCount(), 1u);
  // The page resets the state only after a success; a failure stays in it.
  EXPECT_TRUE(exportState.failed());
}

}  // namespace
