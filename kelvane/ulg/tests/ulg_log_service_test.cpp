#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "testkit/src/fake_clock.h"
#include "testkit/src/run_task.h"
#include "testkit/src/small_disk.h"
#include "common/logger/logger.h"
#include "kelvane/ulg/ulg_log_service.h"
#include "ulg/tests/allocation_count.h"
#include "ulg/tests/ulg_test_reader.h"

namespace {

constexpr int64_t kStartUs = 1'700'000'000'123'456;

TopicRegistry testRegistry() {
  TopicRegistry r;
  r.add(1, TopicInfo{"heartbeat", "heartbeat", "uint64_t time;"});
  r.add(11, TopicInfo{"vehicle_manual_control", "vehicle_manual_control", "int16_t roll;"});
  return r;
}

MessageInfo message(uint8_t id, Bytes payload) {
  MessageInfo m;
  m.id = id;
  m.size = uint32_t(payload.size());
  m.payload = SharedBytes(std::move(payload));
  return m;
}

std::vector<uint8_t> ids(const std::vector<LogEntry>& entries) {
  std::vector<uint8_t> out;
  for (const auto& e : entries) out.push_back(e.msgId);
  return out;
}

Bytes readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  return Bytes(data.begin(), data.end());
}

class UlgLogServiceTest : public ::testing::Test {
 protected:
  FakeClock clock{TimePoint(Micros(kStartUs))};
  QTemporaryDir dir;
  std::optional<QString> folder = dir.path() + "/Downloads";
  UlgLogService service{1, testRegistry(), clock, [this] { return folder; }};
  BroadcastStream<MessageInfo> incoming;
  BroadcastStream<MessageInfo> outgoing;
};

TEST_F(UlgLogServiceTest, RecordsBothStreamsInArrivalOrderAtTheClocksTime) {
  service.start(incoming, outgoing);
  EXPECT_TRUE(service.isStarted());
  const MessageInfo hb = message(1, Bytes(8, 1));
  incoming.add(hb);
  clock.advance(Millis(5));
  outgoing.add(message(11, Bytes(2, 2)));
  incoming.add(message(99, {}));
  const auto held = service.snapshot();
  ASSERT_EQ(ids(held), (std::vector<uint8_t>{1, 11, 99}));
  EXPECT_EQ(held[0].timestampUs, uint64_t(kStartUs));
  EXPECT_EQ(held[1].timestampUs, uint64_t(kStartUs + 5000));
  EXPECT_EQ(held[0].payload, hb.payload);
  // Each counts its data record: the payload and 15 bytes.
  EXPECT_EQ(service.usedBytes(), (8 + 15) + (2 + 15) + 15u);
}

// Recording copies each message into memory reserved once: a full buffer that keeps
// evicting asks the heap for nothing, whatever the payloads are slices of.
TEST_F(UlgLogServiceTest, RecordingAllocatesNothing) {
  service.start(incoming, outgoing);
  const SharedBytes datagram(Bytes(1400, 9));
  std::vector<MessageInfo> messages;
  for (const size_t size : {8u, 60u, 66u, 16u, 1300u}) messages.push_back(message(uint8_t(size), Bytes(size, 1)));
  messages.push_back(MessageInfo{1, 8, datagram.slice(40, 8)});
  // Full, and each stream has delivered once.
  for (size_t i = 0; i < 20'000; ++i) (i % 4 ? incoming : outgoing).add(messages[i % messages.size()]);
  AllocationCount count;
  for (size_t i = 0; i < 20'000; ++i) (i % 4 ? incoming : outgoing).add(messages[i % messages.size()]);
  EXPECT_EQ(count.allocations(), 0u);
}

// The buffer keeps what its size promises: 1 MiB holds 9118 messages of 100 bytes (115
// bytes each in the file), and every further one evicts the oldest.
TEST_F(UlgLogServiceTest, OneMebibyteHolds9118MessagesOf100Bytes) {
  service.start(incoming, outgoing);
  for (int i = 0; i < 10'000; ++i) {
    incoming.add(message(1, Bytes(100, uint8_t(i))));
    clock.advance(Micros(1));
  }
  EXPECT_EQ(service.entryCount(), 9118u);
  EXPECT_EQ(service.usedBytes(), 9118u * 115);
  const auto held = service.snapshot();
  ASSERT_EQ(held.size(), 9118u);
  EXPECT_EQ(held.front().timestampUs, uint64_t(kStartUs + 10'000 - 9118));
  EXPECT_EQ(held.front().payload, SharedBytes(Bytes(100, uint8_t(10'000 - 9118))));
  EXPECT_EQ(held.back().payload, SharedBytes(Bytes(100, uint8_t(9999))));
}

TEST_F(UlgLogServiceTest, StopKeepsEntriesAndRestartListensToTheNewStreamsOnly) {
  service.start(incoming, outgoing);
  incoming.add(message(1, {1}));
  service.stop();
  EXPECT_FALSE(service.isStarted());
  incoming.add(message(1, {2}));
  EXPECT_EQ(service.entryCount(), 1u);

  BroadcastStream<MessageInfo> incoming2, outgoing2;
  service.start(incoming, outgoing);
  service.start(incoming2, outgoing2);  // replaces, does not add to, the earlier streams
  incoming.add(message(1, {3}));
  outgoing.add(message(1, {4}));
  incoming2.add(message(11, {5}));
  outgoing2.add(message(11, {6}));
  EXPECT_EQ(ids(service.snapshot()), (std::vector<uint8_t>{1, 11, 11}));
  EXPECT_EQ(incoming.listenerCount(), 0u);
}

TEST_F(UlgLogServiceTest, StreamsMayEndOrDieWhileStarted) {
  auto shortLived = std::make_unique<BroadcastStream<MessageInfo>>();
  service.start(*shortLived, outgoing);
  shortLived->add(message(1, {1}));
  shortLived.reset();
  outgoing.add(message(1, {2}));
  outgoing.close();
  service.stop();
  EXPECT_EQ(service.entryCount(), 2u);
}

TEST_F(UlgLogServiceTest, ResizingKeepsTheNewestEntriesThatFit) {
  EXPECT_EQ(service.maxBufferBytes(), 1048576u);
  service.start(incoming, outgoing);
  const Bytes big(400'000, 0);
  for (uint8_t i = 0; i < 3; ++i) incoming.add(message(i, big));
  EXPECT_EQ(service.entryCount(), 2u);  // the 1 MiB buffer holds two of them

  service.updateMaxBufferSize(1);  // the present size: nothing changes
  EXPECT_EQ(ids(service.snapshot()), (std::vector<uint8_t>{1, 2}));
  service.updateMaxBufferSize(3);
  EXPECT_EQ(service.maxBufferBytes(), 3u * 1048576);
  for (uint8_t i = 3; i < 6; ++i) incoming.add(message(i, big));
  EXPECT_EQ(ids(service.snapshot()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  service.updateMaxBufferSize(1);
  EXPECT_EQ(ids(service.snapshot()), (std::vector<uint8_t>{4, 5}));
  service.updateMaxBufferSize(-4);
  EXPECT_EQ(service.maxBufferBytes(), 0u);
  EXPECT_EQ(service.entryCount(), 0u);
}

TEST_F(UlgLogServiceTest, ExportWritesTheLogThatTheIndependentReaderReadsBack) {
  service.start(incoming, outgoing);
  struct Sent {
    uint8_t id;
    Bytes payload;
  };
  const std::vector<Sent> sent{{1, Bytes(8, 0xA1)}, {11, Bytes(8, 0xB2)}, {1, Bytes(8, 0xA3)},
                               {200, Bytes{1, 2, 3, 4}}, {11, Bytes(10, 0xB4)}, {7, {}}};
  for (size_t i = 0; i < sent.size(); ++i) {
    (i % 2 ? outgoing : incoming).add(message(sent[i].id, sent[i].payload));
    clock.advance(Micros(250));
  }

  const Result<QString> path = service.exportToFile();
  ASSERT_TRUE(path.ok()) << path.error()->format();
  const int64_t exportMs = (kStartUs + 250 * int64_t(sent.size())) / 1000;
  EXPECT_EQ(path.value(), *folder + "/rc_log_" + QString::number(exportMs) + ".ulg");

  const Bytes exported = readAll(path.value());
  EXPECT_EQ(service.buildUlg().value(), exported);  // same clock reading, same bytes
  const UlgReadResult read = readUlgFile(exported);
  ASSERT_TRUE(read.file) << read.error;
  const UlgReadFile& file = *read.file;
  EXPECT_EQ(file.startTimestamp(), uint64_t(kStartUs + 250 * int64_t(sent.size())));
  ASSERT_EQ(file.data.size(), sent.size());
  const std::vector<std::string> names{"heartbeat", "vehicle_manual_control", "heartbeat",
                                       "raw_200_4b", "vehicle_manual_control", "raw_7_0b"};
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file.topics.at(file.data[i].topic).topicName, names[i]);
    EXPECT_EQ(file.data[i].timestampUs, uint64_t(kStartUs + 250 * int64_t(i)));
    EXPECT_EQ(file.data[i].payload, sent[i].payload);
  }
  // Two lengths of vehicle_manual_control: two topics, one struct.
  EXPECT_EQ(file.topics.size(), 5u);
  EXPECT_EQ(file.structs.size(), 4u);
  EXPECT_EQ(file.structFields("raw_7_0b"), "uint8_t padding;");
}

// The file on disk is the file built in memory at the same clock reading, whatever the
// buffer holds: nothing, a little, a buffer that has wrapped and evicted, and a log large
// enough to reach the file in many pieces.
struct ExportCase {
  const char* name;
  int bufferMb;
  size_t messages;
  size_t maxPayload;  // payload lengths cycle through 0 .. maxPayload
  bool wraps;         // the buffer evicted before the export
};

class UlgExportMatchesBuildTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(UlgExportMatchesBuildTest, ExportIsTheBuiltFileByteForByte) {
  const ExportCase& c = GetParam();
  FakeClock clock{TimePoint(Micros(kStartUs))};
  QTemporaryDir dir;
  const QString folder = dir.path();
  UlgLogService service(c.bufferMb, testRegistry(), clock, [folder] { return std::optional<QString>(folder); });
  BroadcastStream<MessageInfo> incoming, outgoing;
  service.start(incoming, outgoing);
  const uint8_t ids[] = {1, 11, 200, 7, 1, 42};
  for (size_t i = 0; i < c.messages; ++i) {
    (i % 3 ? incoming : outgoing).add(message(ids[i % 6], Bytes(i % (c.maxPayload + 1), uint8_t(i * 7))));
    clock.advance(Micros(100));
  }
  const size_t used = service.usedBytes();
  EXPECT_EQ(service.entryCount() < c.messages, c.wraps);

  const Result<QString> path = service.exportToFile();
  ASSERT_TRUE(path.ok()) << path.error()->format();
  const Bytes exported = readAll(path.value());
  const Result<Bytes> built = service.buildUlg();
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(exported.size(), built.value().size());
  EXPECT_TRUE(exported == built.value());
  const UlgReadResult read = readUlgFile(exported);
  ASSERT_TRUE(read.file) << read.error;
  EXPECT_EQ(read.file->data.size(), service.entryCount());
  EXPECT_EQ(service.usedBytes(), used);  // exporting consumes nothing
}

INSTANTIATE_TEST_SUITE_P(
    Contents, UlgExportMatchesBuildTest,
    ::testing::Values(ExportCase{"empty", 1, 0, 0, false}, ExportCase{"few", 1, 7, 12, false},
                      // Three times the capacity (records of 65 bytes on average): the
                      // oldest two thirds were evicted.
                      ExportCase{"wrapped", 1, 3 * 1048576 / 65, 100, true},
                      // Several MiB of file, filled past capacity as well.
                      ExportCase{"several_mib", 6, 8 * 1048576 / 1100, 2000, true}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

TEST_F(UlgLogServiceTest, ExportOfAnEmptyBufferIsTheFileHeadAlone) {
  const Result<QString> path = service.exportToFile();
  ASSERT_TRUE(path.ok()) << path.error()->format();
  const Bytes bytes = readAll(path.value());
  EXPECT_EQ(bytes.size(), 75u);
  const UlgReadResult read = readUlgFile(bytes);
  ASSERT_TRUE(read.file) << read.error;
  EXPECT_EQ(read.file->recordOrder, "II");
  EXPECT_EQ(read.file->systemName(), "ZelkoraVarsk");
}

TEST_F(UlgLogServiceTest, ExportReplacesAnEarlierFileOfTheSameNameWhole) {
  ASSERT_TRUE(QDir().mkpath(*folder));
  const QString target = *folder + "/rc_log_" + QString::number(kStartUs / 1000) + ".ulg";
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10'000, 'x'));
  }
  const Result<QString> path = service.exportToFile();
  ASSERT_TRUE(path.ok()) << path.error()->format();
  EXPECT_EQ(path.value(), target);
  EXPECT_EQ(readAll(target).size(), 75u);
  EXPECT_EQ(QDir(*folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
}

TEST_F(UlgLogServiceTest, ExportFailuresAreValuesAndLeaveNoPartialFile) {
  service.start(incoming, outgoing);
  incoming.add(message(1, Bytes(8, 1)));

  // No folder at all.
  folder = std::nullopt;
  EXPECT_FALSE(service.exportToFile().ok());

  // A folder that cannot be made: its parent is a file.
  QFile blocker(dir.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  folder = dir.path() + "/blocker/logs";
  EXPECT_FALSE(service.exportToFile().ok());

  // The target name is taken by a folder: the rename cannot replace it.
  folder = dir.path() + "/out";
  const QString target = *folder + "/rc_log_" + QString::number(kStartUs / 1000) + ".ulg";
  ASSERT_TRUE(QDir().mkpath(target));
  const Result<QString> result = service.exportToFile();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(isInternalError(result.error()));
  EXPECT_TRUE(QFileInfo(target).isDir());
  EXPECT_EQ(QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(target).fileName()});
  EXPECT_EQ(service.entryCount(), 1u);  // a failed export loses nothing
}

TEST_F(UlgLogServiceTest, NonAsciiRegistryTextFailsTheExportAsAValue) {
  TopicRegistry bad;
  bad.add(1, TopicInfo{"h\xC3\xA9", "h", ""});
  UlgLogService other(1, std::move(bad), clock, [this] { return folder; });
  other.start(incoming, outgoing);
  incoming.add(message(1, {1}));
  EXPECT_FALSE(other.exportToFile().ok());
  EXPECT_FALSE(QFileInfo::exists(*folder + "/rc_log_" + QString::number(kStartUs / 1000) + ".ulg"));
}

// The export in the background writes the entries held when it was asked for, byte for
// byte the file built at that moment, while the event loop goes on recording; what
// happens to the buffer meanwhile applies to the entries of both sides.
enum class Meanwhile { nothing, clear, grow, shrink, secondExport };

struct BackgroundCase {
  const char* name;
  Meanwhile meanwhile;
  std::vector<uint8_t> heldAfter;  // ids in the buffer once the export has answered
  friend void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }
};

class UlgBackgroundExportTest : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(UlgBackgroundExportTest, WritesTheEntriesOfItsStartWhileRecordingGoesOn) {
  const BackgroundCase& c = GetParam();
  FakeClock clock{TimePoint(Micros(kStartUs))};
  QTemporaryDir dir;
  const QString folder = dir.path();
  UlgLogService service(1, testRegistry(), clock, [folder] { return std::optional<QString>(folder); });
  BroadcastStream<MessageInfo> incoming, outgoing;
  service.start(incoming, outgoing);
  // Two entries of 400 kB: the 1 MiB buffer holds two, so a third evicts the first.
  incoming.add(message(1, Bytes(400'000, 1)));
  outgoing.add(message(11, Bytes(400'000, 2)));
  const Result<Bytes> built = service.buildUlg();
  ASSERT_TRUE(built.ok());

  Task<Result<QString>> exporting = service.exportInBackground();
  ASSERT_FALSE(exporting.isReady()) << "the export answered before the event loop turned";
  EXPECT_TRUE(service.exporting());
  incoming.add(message(7, Bytes(400'000, 3)));
  EXPECT_EQ(ids(service.snapshot()), (std::vector<uint8_t>{1, 11, 7}));
  std::optional<Result<QString>> second;
  switch (c.meanwhile) {
    case Meanwhile::nothing: break;
    case Meanwhile::clear: service.clear(); break;
    case Meanwhile::grow: service.updateMaxBufferSize(3); break;
    case Meanwhile::shrink: service.updateMaxBufferSize(0); break;
    case Meanwhile::secondExport: {
      Task<Result<QString>> again = service.exportInBackground();
      ASSERT_TRUE(again.isReady());
      second = runTask(std::move(again));
      break;
    }
  }
  incoming.add(message(42, Bytes(10, 4)));

  const Result<QString> path = runTask(std::move(exporting));
  ASSERT_TRUE(path.ok()) << path.error()->format();
  EXPECT_TRUE(readAll(path.value()) == built.value());
  EXPECT_FALSE(service.exporting());
  EXPECT_EQ(ids(service.snapshot()), c.heldAfter);
  if (second) {
    EXPECT_FALSE(second->ok());
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path.value()).fileName()});

  // Recording and exporting go on as before.
  clock.advance(Millis(1));
  incoming.add(message(1, Bytes(5, 5)));
  const Result<Bytes> builtNext = service.buildUlg();
  ASSERT_TRUE(builtNext.ok());
  const Result<QString> next = runTask(service.exportInBackground());
  ASSERT_TRUE(next.ok()) << next.error()->format();
  EXPECT_TRUE(readAll(next.value()) == builtNext.value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UlgBackgroundExportTest,
    ::testing::Values(BackgroundCase{"nothing", Meanwhile::nothing, {11, 7, 42}},
                      BackgroundCase{"clear", Meanwhile::clear, {42}},
                      BackgroundCase{"grow", Meanwhile::grow, {1, 11, 7, 42}},
                      BackgroundCase{"shrink", Meanwhile::shrink, {}},
                      BackgroundCase{"secondExport", Meanwhile::secondExport, {11, 7, 42}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UlgLogServiceTest, BackgroundExportFailuresAreValuesAndLoseNothing) {
  service.start(incoming, outgoing);
  incoming.add(message(1, Bytes(8, 1)));
  folder = std::nullopt;
  EXPECT_FALSE(runTask(service.exportInBackground()).ok());

  // The target name is taken by a folder: the rename cannot replace it.
  folder = dir.path() + "/out";
  const QString target = *folder + "/rc_log_" + QString::number(kStartUs / 1000) + ".ulg";
  ASSERT_TRUE(QDir().mkpath(target));
  const Result<QString> result = runTask(service.exportInBackground());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(isInternalError(result.error()));
  EXPECT_NE(result.error()->format().find("Cannot write the flight-data log"), std::string::npos);
  EXPECT_EQ(QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QFileInfo(target).fileName()});
  EXPECT_EQ(service.entryCount(), 1u);
  EXPECT_FALSE(service.exporting());
}

// A disk that fills up during the export (a tmpfs of 64 KiB, a log of some 200 KiB): the
// write is cut short, and the failure says so in the words the pilot reads under "Log
// export failed", in the foreground and in the background alike; no partial file stays
// and nothing recorded is lost.
TEST_F(UlgLogServiceTest, AnExportThatFillsTheDiskSaysTheDiskIsFull) {
  SmallDisk disk(64 * 1024);
  if (!disk.ready()) GTEST_SKIP() << disk.why();
  folder = QString::fromStdString(disk.path());
  UlgLogService big(1, testRegistry(), clock, [this] { return folder; });
  big.start(incoming, outgoing);
  for (int i = 0; i < 100; ++i) incoming.add(message(1, Bytes(2000, uint8_t(i))));
  const std::function<Result<QString>()> exports[] = {[&] { return big.exportToFile(); },
                                                      [&] { return runTask(big.exportInBackground()); }};
  for (const auto& exportNow : exports) {
    const Result<QString> result = exportNow();
    ASSERT_FALSE(result.ok());
    const ErrorPtr& error = result.error();
    EXPECT_EQ(makeUserError("Log export failed", error)->userMessage(), "Log export failed. Reason: the disk is full");
    EXPECT_NE(error->format().find("Cannot write the flight-data log " + disk.path() + "/rc_log_"), std::string::npos)
        << error->format();
    EXPECT_EQ(QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_EQ(big.entryCount(), 100u);
  }
}

// The service may go while its export runs (the aircraft changed, the station exits):
// the thread still finishes a whole file from what it holds, and the answer says so.
TEST(UlgLogServiceGone, BackgroundExportOutlivesTheService) {
  FakeClock clock{TimePoint(Micros(kStartUs))};
  QTemporaryDir dir;
  const QString folder = dir.path();
  auto service =
      std::make_unique<UlgLogService>(8, testRegistry(), clock, [folder] { return std::optional<QString>(folder); });
  BroadcastStream<MessageInfo> incoming, outgoing;
  service->start(incoming, outgoing);
  for (int i = 0; i < 2000; ++i) incoming.add(message(1, Bytes(2000, uint8_t(i))));
  const Result<Bytes> built = service->buildUlg();
  ASSERT_TRUE(built.ok());
  Task<Result<QString>> exporting = service->exportInBackground();
  service.reset();
  const Result<QString> answer = runTask(std::move(exporting));
  EXPECT_FALSE(answer.ok());
  const QString target = folder + "/rc_log_" + QString::number(kStartUs / 1000) + ".ulg";
  EXPECT_TRUE(readAll(target) == built.value());
}

TEST(UlgLogServiceFolder, DownloadsFolderElseDocuments) {
  QStandardPaths::setTestModeEnabled(true);
  const auto folder = UlgLogService::resolveExportDirectory();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  QStandardPaths::setTestModeEnabled(false);
}

}  // namespace

namespace {

std::vector<std::string> messagesOf(const QString& logFile) {
  QFile f(logFile);
  std::vector<std::string> out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const int at = line.indexOf("] [app] ");
    if (at >= 0) out.push_back(line.mid(at + 8).toStdString());
  }
  return out;
}

TEST_F(UlgLogServiceTest, LogsStartStopAndExport) {
  const QString logFile = dir.path() + "/app.log";
  shutdownLogger();
  initLogger(logFile.toStdString());
  service.stop();  // nothing running: only the line
  service.updateMaxBufferSize(64);
  service.start(incoming, outgoing);
  service.stop();
  const Result<QString> path = service.exportToFile();
  shutdownLogger();
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(messagesOf(logFile),
            (std::vector<std::string>{"UlgLogService stopped", "UlgLogService started (buffer: 64 MiB)",
                                      "UlgLogService stopped",
                                      "UlgLogService: exported 0 entries \u2192 " + path.value().toStdString() +
                                          " (75 bytes)"}));
}

}  // namespace
