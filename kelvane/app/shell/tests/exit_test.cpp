// The real station executable asked to exit as the operating system does (SIGTERM) while
// one of its workers is stuck for good: a call made never to return by the test kit's
// preloaded library (testkit/exit/hold_shim.c). The process must end within a few
// seconds all the same. The station runs in a network namespace of its own that has only
// a loopback: its tile servers are on the internet, which a test never reaches. Needs
// root and the ip tool; skipped, with the reason, elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "kelvane/app/shell/exit_deadline.h"
#include "testkit/http/tile_png.h"

namespace {

QString ipTool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return QString::fromLatin1(path);
  return {};
}

bool runIp(const QStringList& args) {
  QProcess p;
  p.start(ipTool(), args);
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A network namespace with only its loopback, up; deleted again when it goes.
class LoopbackNamespace {
 public:
  LoopbackNamespace() : _name(QStringLiteral("tiles-exit-%1").arg(::getpid())) {
    _made = runIp({"netns", "add", _name}) && runIp({"-n", _name, "link", "set", "lo", "up"});
  }
  ~LoopbackNamespace() { runIp({"netns", "delete", _name}); }
  bool made() const { return _made; }
  const QString& name() const { return _name; }

 private:
  QString _name;
  bool _made = false;
};

QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits (bounded) until the condition holds or the process has ended.
bool waitWhileRunning(QProcess& p, const std::function<bool()>& done, int maxMs) {
  QDeadlineTimer deadline(maxMs);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    if (p.state() == QProcess::NotRunning) return done();
    p.waitForFinished(50);
  }
  return false;
}

// The satellite tiles of the offline cache around the map's first view (latitude
// 25.2048, longitude 55.2708 at zoom 17), where both maps look when no aircraft is known.
void writeTilesAroundTheFirstView(const QString& mapTiles) {
  const double n = 131072;
  const double lat = 25.2048 * M_PI / 180;
  const int x = int(std::floor((55.2708 + 180) / 360 * n));
  const int y = int(std::floor((1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2 * n));
  const QByteArray tile = tilePng(0xFF804020);
  for (int dx = -4; dx <= 4; ++dx) {
    for (int dy = -3; dy <= 3; ++dy) {
      const QString folder = QStringLiteral("%1/satellite/17/%2").arg(mapTiles).arg(x + dx);
      QDir().mkpath(folder);
      QFile file(QStringLiteral("%1/%2.jpg").arg(folder).arg(y + dy));
      if (file.open(QIODevice::WriteOnly)) file.write(tile);
    }
  }
}

struct StuckWorker {
  const char* name;
  const char* hold;       // KELVANE_TEST_HOLD of the preloaded library
  bool heldBeforeExit;    // the call is held from the start (else only at the exit)
  bool offlineTiles;      // the first view's tiles are in the offline cache (else fetched)
  int exitCode;
  const char* logSays;    // a line the run's log ends with, or has near its end
  const char* stderrSays; // empty: nothing expected
};

class StationExitWithAStuckWorker : public ::testing::TestWithParam<StuckWorker> {};

TEST_P(StationExitWithAStuckWorker, EndsWithinSecondsOfSigterm) {
  const StuckWorker& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace";
  if (ipTool().isEmpty()) GTEST_SKIP() << "the ip tool (iproute2) is not installed";
  LoopbackNamespace ns;
  ASSERT_TRUE(ns.made()) << "could not make the network namespace " << ns.name().toStdString();

  QTemporaryDir home;
  const QString dataHome = QDir(home.path()).filePath("data");
  const QString support = QDir(dataHome).filePath("kelvane");
  const QString logFile = QDir(support).filePath("logs/app.log");
  const QString mark = QDir(home.path()).filePath("held");
  if (c.offlineTiles) writeTilesAroundTheFirstView(QDir(support).filePath("map_tiles"));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("XDG_DATA_HOME", dataHome);
  env.insert("XDG_CONFIG_HOME", QDir(home.path()).filePath("config"));
  QDir(home.path()).mkpath("run");
  QFile::setPermissions(QDir(home.path()).filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", QDir(home.path()).filePath("run"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("LD_PRELOAD", KELVANE_HOLD_SHIM);
  env.insert("KELVANE_TEST_HOLD", c.hold);
  env.insert("KELVANE_TEST_HOLD_MARK", mark);
  // In a sanitized build: the preloaded library comes before the sanitizer's runtime, and
  // what a stuck worker holds is left behind on purpose.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0");

  QProcess station;
  station.setProcessEnvironment(env);
  station.setWorkingDirectory(home.path());
  station.start(ipTool(), {"netns", "exec", ns.name(), QStringLiteral(KELVANE_EXECUTABLE)});
  ASSERT_TRUE(station.waitForStarted(10000));
  ASSERT_TRUE(waitWhileRunning(station, [&] { return readAll(logFile).contains("Station window shown"); }, 60000))
      << readAll(logFile).toStdString();
  if (c.heldBeforeExit) {
    ASSERT_TRUE(waitWhileRunning(station, [&] { return QFile::exists(mark); }, 20000)) << "the call was never held";
  }

  QElapsedTimer sinceTerm;
  sinceTerm.start();
  station.terminate();
  // The disposal's limit, then the last guard's, with room for a loaded machine.
  const bool ended = station.waitForFinished(int(kExitLimit.count()) + 6000);
  const qint64 tookMs = sinceTerm.elapsed();
  if (!ended) {
    station.kill();
    station.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "still running " << tookMs << " ms after SIGTERM";
  EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.exitCode(), c.exitCode);
  const QString log = readAll(logFile);
  EXPECT_TRUE(log.contains("Shutdown sequence initiated...")) << log.toStdString();
  EXPECT_TRUE(log.contains(c.logSays)) << log.toStdString();
  const QString errors = QString::fromUtf8(station.readAllStandardError());
  if (*c.stderrSays) {
    EXPECT_TRUE(errors.contains(c.stderrSays)) << errors.toStdString();
  }
  std::printf("[ exit     ] %s: ended %lld ms after SIGTERM\n", c.name, static_cast<long long>(tookMs));
}

INSTANTIATE_TEST_SUITE_P(
    Workers, StationExitWithAStuckWorker,
    ::testing::Values(
        // The base map's decoding holds its own threads, which nothing waits for.
        StuckWorker{"tile_decode", "tile-decode", true, true, 0, "Shutdown sequence initiated...", ""},
        // The database's close never answers: the disposal is left after its limit.
        StuckWorker{"database", "database", false, false, 0,
                    "The services' disposal is left unfinished to let the station exit", ""},
        // Qt waits for its name lookups when the process ends: the last guard ends it.
        StuckWorker{"name_lookup", "name-lookup", true, false, 1, "Shutdown sequence initiated...",
                    "the exit did not finish within"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
