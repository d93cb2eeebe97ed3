// Starts the real station executable on a fresh application folder, offscreen or on a
// virtual X screen of its own, waits for its first frame, asks it to exit as the
// operating system does (SIGTERM), and reads what it left (the application log and the
// database) and what it held at its first frame (its window on the X screen, the
// libraries mapped). The station runs in a network namespace of its own with no interface
// up: its default tile servers are on the internet, which a test never reaches.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

// The program and arguments that run the station in a network namespace of its own
// (unshare execs it in place, so the process is the station's); empty where namespaces
// cannot be made here.
QStringList withoutNetwork(const QString& executable) {
  static const QStringList prefix = [] {
    QStringList p{QStringLiteral("--net")};
    if (::geteuid() != 0) p << QStringLiteral("--map-root-user");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), p + QStringList{QStringLiteral("true")});
    const bool works = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    return works ? p : QStringList();
  }();
  if (prefix.isEmpty()) return {};
  return prefix + QStringList{executable};
}

class StationProcess {
 public:
  // `locale`: the process's LANG, the other locale variables unset; empty: as this
  // process's.
  explicit StationProcess(const QString& home, const QString& dataHome, const QString& locale = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!locale.isEmpty()) {
      for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(QString::fromLatin1(name));
      env.insert("LANG", locale);
    }
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
    QDir(home).mkpath("run");
    QFile::setPermissions(QDir(home).filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", QDir(home).filePath("run"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    _process.setProcessEnvironment(env);
    _process.setWorkingDirectory(home);
    _process.setProcessChannelMode(QProcess::ForwardedChannels);
  }
  ~StationProcess() {
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished(5000);
    }
  }

  // On that X display instead of the offscreen platform.
  void showOn(const QString& display) {
    QProcessEnvironment env = _process.processEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    _process.setProcessEnvironment(env);
  }
  // False where no network namespace can be made (the caller skips).
  static bool canStart() { return !withoutNetwork(QStringLiteral(KELVANE_EXECUTABLE)).isEmpty(); }
  bool start() {
    _process.start(QStringLiteral("unshare"), withoutNetwork(QStringLiteral(KELVANE_EXECUTABLE)));
    return _process.waitForStarted(10000);
  }
  // Waits (bounded) until the file holds the text or the process ended.
  bool waitForText(const QString& file, const QString& text, int maxMs = 30000) {
    QDeadlineTimer deadline(maxMs);
    while (!deadline.hasExpired()) {
      if (read(file).contains(text)) return true;
      if (_process.state() == QProcess::NotRunning) return read(file).contains(text);
      _process.waitForFinished(50);
    }
    return false;
  }
  bool finish(int maxMs = 30000) { return _process.waitForFinished(maxMs); }
  QProcess& process() { return _process; }

  static QString read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

 private:
  QProcess _process;
};

struct Db {
  explicit Db(const QString& path) {
    ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  }
  ~Db() { sqlite3_close(db); }
  // The rows of a query, each row's columns joined by "|".
  QStringList rows(const char* sql) {
    QStringList out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return {QString("error: ") + sqlite3_errmsg(db)};
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      QStringList cols;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        cols << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString("NULL"));
      }
      out << cols.join('|');
    }
    sqlite3_finalize(stmt);
    return out;
  }
  sqlite3* db = nullptr;
  bool ok = false;
};

// Every file under the folder as it stands: its bytes' digest, its size and the time it
// was last written, by its path in the folder.
std::map<std::string, std::string> folderState(const QString& folder) {
  std::map<std::string, std::string> state;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QString entry = info.isDir() ? QStringLiteral("folder") : QString();
    if (info.isFile()) {
      QFile f(path);
      const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
      entry = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + " " +
              QString::number(info.size());
    }
    entry += " " + QString::number(info.lastModified().toMSecsSinceEpoch());
    state[QDir(folder).relativeFilePath(path).toStdString()] = entry.toStdString();
  }
  return state;
}

int lineIndex(const QStringList& lines, const QString& ending) {
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].endsWith(ending)) return i;
  }
  return -1;
}

}  // namespace

TEST(StationSmoke, StartsOnAFreshFolderShowsItsWindowAndShutsDownOnRequest) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  QTemporaryDir home;
  const QString dataHome = QDir(home.path()).filePath("data");
  const QString support = QDir(dataHome).filePath("kelvane");
  const QString logFile = QDir(support).filePath("logs/app.log");

  StationProcess station(home.path(), dataHome);
  ASSERT_TRUE(station.start());
  ASSERT_TRUE(station.waitForText(logFile, "Station window shown")) << StationProcess::read(logFile).toStdString();
  station.process().terminate();
  ASSERT_TRUE(station.finish());
  EXPECT_EQ(station.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.process().exitCode(), 0);

  const QString log = StationProcess::read(logFile);
  const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().endsWith("[INFO] [app] CWD: " + QDir(home.path()).canonicalPath()) ||
              lines.first().endsWith("[INFO] [app] CWD: " + home.path()))
      << lines.first().toStdString();
  const int shown = lineIndex(lines, "[INFO] [app] Station window shown");
  const int shutdown = lineIndex(lines, "[INFO] [app] Shutdown sequence initiated...");
  ASSERT_GE(shutdown, 0) << log.toStdString();
  EXPECT_GT(shutdown, shown);
  EXPECT_EQ(log.count("Shutdown sequence initiated..."), 1);
  EXPECT_TRUE(log.endsWith('\n'));
  // The services' own disposal lines follow; none of them is a failure.
  for (int i = shutdown + 1; i < lines.size(); ++i) EXPECT_FALSE(lines[i].contains("[SEVERE]")) << lines[i].toStdString();

  Db db(QDir(support).filePath("app.db"));
  ASSERT_TRUE(db.ok);
  EXPECT_EQ(db.rows("SELECT name FROM schema_migrations ORDER BY name"),
            (QStringList{"001-init.sql", "002-flights.sql", "003-button-sources.sql"}));
  EXPECT_EQ(db.rows("SELECT id, manet_address, network_interface_ip, telemetry_listen_port, "
                    "registrator_default_timeout, registrator_firmware_updater_url, registrator_udp_port, "
                    "video_gate_port, log_buffer_size_mb, developer_mode_enabled, debug_logs_enabled, "
                    "COALESCE(language_code, '') FROM app_config"),
            (QStringList{"1|285212706|192.168.168.5|9000|10||9001|30000|64|1|0|"}));
  EXPECT_EQ(db.rows("SELECT id, safety_gap_meters, default_wait_sec, enable_geofence, warning_distance_meters "
                    "FROM flight_rules"),
            (QStringList{"1|20.0|300.0|0|40.0"}));
  // The controls mapping's defaults are used without being stored.
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM controls_mapping"), (QStringList{"0"}));
  EXPECT_TRUE(QDir(QDir(support).filePath("terrain_tiles")).exists());
  EXPECT_TRUE(QDir(QDir(support).filePath("map_tiles")).exists());
}

// The files mapped into the process (the last column of /proc/PID/maps).
QStringList mappedFiles(qint64 pid) {
  QStringList files;
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return files;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const int path = line.indexOf('/');
    if (path >= 0) files << QString::fromUtf8(line.mid(path));
  }
  return files;
}

// A station started on a fresh application folder of its own.
struct FreshStart {
  QTemporaryDir home;
  const QString dataHome = QDir(home.path()).filePath("data");
  const QString logFile = QDir(dataHome).filePath("kelvane/logs/app.log");
  StationProcess station{home.path(), dataHome};

  // Waits (bounded) until the log holds the text.
  bool waitForText(const QString& text) { return station.waitForText(logFile, text); }
  std::string log() const { return StationProcess::read(logFile).toStdString(); }
};

// What the first screen does not use waits: Qt Virtual Keyboard's QML modules (and the
// input method plugins they import) until a text field asks for the panel, SDL and the
// gamepads until the window has shown its first frame.
TEST(StationSmoke, ItsFirstFrameWaitsNeitherForTheKeyboardsModulesNorForSdl) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  FreshStart fresh;
  StationProcess& station = fresh.station;
  const QString& logFile = fresh.logFile;
  ASSERT_TRUE(station.start());
  ASSERT_TRUE(fresh.waitForText("Station window shown")) << fresh.log();
  const QStringList mapped = mappedFiles(station.process().processId());
  ASSERT_FALSE(mapped.isEmpty());
  for (const QString& file : mapped)
    EXPECT_FALSE(file.contains(QLatin1String("/QtQuick/VirtualKeyboard/"))) << file.toStdString();

  // SDL is looked for once the window is up, and says whether it could be.
  ASSERT_TRUE(fresh.waitForText("Gamepad input")) << fresh.log();
  const QStringList lines = StationProcess::read(logFile).split('\n', Qt::SkipEmptyParts);
  int shown = -1;
  int gamepads = -1;
  for (int i = 0; i < lines.size(); ++i) {
    if (shown < 0 && lines[i].endsWith(QLatin1String("Station window shown"))) shown = i;
    if (gamepads < 0 && lines[i].contains(QLatin1String("Gamepad input"))) gamepads = i;
  }
  EXPECT_GT(gamepads, shown) << lines.join('\n').toStdString();
  station.process().terminate();
  ASSERT_TRUE(station.finish());
  EXPECT_EQ(station.process().exitCode(), 0);
}

// On the software scene graph (offscreen: no OpenGL) the video view paints the player's
// own picture feed: Qt Multimedia, which only a GPU scene graph's VideoOutput needs, is
// neither linked nor loaded, nor is the module of ours that feeds such a sink. Read once
// SDL came up after the first frame, when the flight screen's video view has been made.
TEST(StationSmoke, OnTheSoftwareSceneGraphItMapsNoQtMultimedia) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  FreshStart fresh;
  StationProcess& station = fresh.station;
  ASSERT_TRUE(station.start());
  ASSERT_TRUE(fresh.waitForText("Gamepad input")) << fresh.log();
  QStringList mapped = mappedFiles(station.process().processId());
  mapped.removeDuplicates();
  ASSERT_FALSE(mapped.filter(QLatin1String("libQt6Core.so")).isEmpty()) << mapped.join('\n').toStdString();
  for (const char* part : {"libQt6Multimedia", "/QtMultimedia/", "libkelvane_video_sink"}) {
    const QStringList found = mapped.filter(QLatin1String(part));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
  }
  station.process().terminate();
  ASSERT_TRUE(station.finish());
  EXPECT_EQ(station.process().exitCode(), 0);
}

// Under the C locale none of the system's languages is one of the station's: the screens
// take their fallback, Arabic, but the log is not the screens': what the services report
// there is English. A fresh station's configured interface (192.168.168.5) is missing in
// the test's network namespace, so the network watch reports "Network is down" at once.
TEST(StationSmoke, UnderTheCLocaleTheServicesReportsAreLoggedInEnglish) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  QTemporaryDir home;
  const QString dataHome = QDir(home.path()).filePath("data");
  const QString logFile = QDir(dataHome).filePath("kelvane/logs/app.log");
  StationProcess station(home.path(), dataHome, QStringLiteral("C.UTF-8"));
  ASSERT_TRUE(station.start());
  ASSERT_TRUE(station.waitForText(logFile, "Network interface 192.168.168.5 disappeared"))
      << StationProcess::read(logFile).toStdString();
  station.process().terminate();
  ASSERT_TRUE(station.finish());

  const QStringList lines = StationProcess::read(logFile).split('\n', Qt::SkipEmptyParts);
  EXPECT_GE(lineIndex(lines, "[SEVERE] [app] Network is down"), 0) << lines.join('\n').toStdString();
  for (const QString& line : lines) {
    const bool arabic = std::any_of(line.begin(), line.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
    EXPECT_FALSE(arabic) << line.toStdString();
  }
}

// A second station on a folder that another process holds as a station does (the first
// station, its lines in app.log) is refused before it touches anything in the folder:
// not a line added to the first's log, no file rotated, made or changed. It says why on
// standard error (its own log would be the first's) and shows the start-up error screen
// until it is closed.
TEST(StationSmoke, ASecondStationOnAFolderInUseIsRefusedTouchingNothingInIt) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  QTemporaryDir home;
  const QString dataHome = QDir(home.path()).filePath("data");
  const QString support = QDir(dataHome).filePath("kelvane");
  ASSERT_TRUE(QDir().mkpath(QDir(support).filePath("logs")));
  {
    QFile log(QDir(support).filePath("logs/app.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("[2026-01-01T10:00:00.000000] [INFO] [app] the first station's line\n");
  }
  QProcess first;
  first.start(QStringLiteral(TESTKIT_DB_HOLDER), {QStringLiteral("station"), support});
  ASSERT_TRUE(first.waitForStarted(10000));
  while (!first.canReadLine() && first.state() == QProcess::Running) first.waitForReadyRead(10000);
  ASSERT_EQ(first.readLine().trimmed(), "held") << first.readAllStandardError().toStdString();
  const std::map<std::string, std::string> before = folderState(support);
  ASSERT_TRUE(before.count("logs/app.log"));
  ASSERT_TRUE(before.count("app.db"));

  StationProcess second(home.path(), dataHome);
  second.process().setProcessChannelMode(QProcess::SeparateChannels);
  ASSERT_TRUE(second.start());
  QString said;
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired() && !said.contains("only one station at a time") &&
         second.process().state() == QProcess::Running) {
    second.process().waitForReadyRead(100);
    said += QString::fromUtf8(second.process().readAllStandardError());
  }
  EXPECT_TRUE(said.contains("Another station is already running on the folder " + support + " (process " +
                            QString::number(first.processId()) + ")"))
      << said.toStdString();
  // The error screen stays until it is closed (here: by SIGTERM).
  EXPECT_EQ(second.process().state(), QProcess::Running);
  second.process().terminate();
  ASSERT_TRUE(second.finish());
  EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.process().exitCode(), 1);

  const std::map<std::string, std::string> after = folderState(support);
  first.kill();
  first.waitForFinished(10000);
  EXPECT_EQ(after, before);
  EXPECT_EQ(StationProcess::read(QDir(support).filePath("logs/app.log")).toStdString(),
            "[2026-01-01T10:00:00.000000] [INFO] [app] the first station's line\n");
}

// Without a log there is nowhere else to say why: the reason goes to standard error, and
// the process ends with status 1 before any window.
TEST(StationSmoke, ASupportFolderThatCannotBeMadeEndsTheStartSayingWhy) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  QTemporaryDir home;
  const QString dataHome = QDir(home.path()).filePath("data");
  QFile blocker(dataHome);  // a file where the folders should be made
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  StationProcess station(home.path(), dataHome);
  station.process().setProcessChannelMode(QProcess::SeparateChannels);
  ASSERT_TRUE(station.start());
  ASSERT_TRUE(station.finish());
  EXPECT_EQ(station.process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(station.process().exitCode(), 1);
  const QString stderrText = QString::fromUtf8(station.process().readAllStandardError());
  EXPECT_TRUE(stderrText.contains("Cannot create the folder " + QDir(dataHome).filePath("kelvane/logs")))
      << stderrText.toStdString();
  EXPECT_FALSE(QFile::exists(QDir(dataHome).filePath("kelvane/logs/app.log")));
}

// A virtual X screen of its own (Xvfb) for one test: it picks a free display number
// itself and says which on its standard output, so that tests running at the same time
// never share one.
class VirtualXScreen {
 public:
  explicit VirtualXScreen(QSize size) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return;
    _server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && !_server.canReadLine() && _server.state() != QProcess::NotRunning)
      _server.waitForReadyRead(100);
    const QByteArray number = _server.readLine().trimmed();
    if (!number.isEmpty()) _display = QStringLiteral(":") + QString::fromLatin1(number);
  }
  ~VirtualXScreen() {
    _server.terminate();
    if (!_server.waitForFinished(5000)) {
      _server.kill();
      _server.waitForFinished(5000);
    }
  }
  // Empty where Xvfb is not installed or did not start.
  const QString& display() const { return _display; }

  // The screen and every window shown on it at the top level, in the screen's pixels.
  struct Windows {
    QRect screen;
    std::vector<QRect> shown;
  };
  Windows windows() const {
    Windows out;
    xcb_connection_t* c = xcb_connect(_display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return out;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    out.screen = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) continue;
        if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr)) {
          out.shown.emplace_back(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
          std::free(g);
        }
      }
      std::free(tree);
    }
    xcb_disconnect(c);
    return out;
  }

 private:
  QProcess _server;
  QString _display;
};

// On a virtual X screen smaller than 1280 x 800, as on a real one without a window
// manager, the station window opens at the screen's size at its origin, wholly on the
// screen; on one of 1280 x 800 at 1280 x 800.
TEST(StationOnX, ItsWindowLiesWhollyOnAScreenOfAnySize) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  for (const QSize size : {QSize(800, 600), QSize(1024, 600), QSize(1280, 800)}) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    VirtualXScreen x(size);
    if (x.display().isEmpty()) GTEST_SKIP() << "no virtual X screen (Xvfb, scripts/install-deps.sh installs it)";
    FreshStart fresh;
    fresh.station.showOn(x.display());
    ASSERT_TRUE(fresh.station.start());
    ASSERT_TRUE(fresh.waitForText("Station window shown")) << fresh.log();
    const VirtualXScreen::Windows windows = x.windows();
    ASSERT_EQ(windows.screen.size(), size);
    std::vector<QRect> large;
    for (const QRect& w : windows.shown) {
      EXPECT_TRUE(windows.screen.contains(w)) << w.x() << ", " << w.y() << " " << w.width() << " x " << w.height();
      if (w.width() > 100 && w.height() > 100) large.push_back(w);
    }
    ASSERT_EQ(large.size(), 1u);
    EXPECT_EQ(large.front(), windows.screen);
    fresh.station.process().terminate();
    ASSERT_TRUE(fresh.station.finish());
  }
}

// An X server without direct rendering (Xvfb) can give OpenGL nothing but a software
// rasteriser: the software renderer draws the window, chosen without loading any of the
// OpenGL stack (Mesa's driver loader and drivers, LLVM, the GPU drivers' libraries) for
// nothing. Read at the first frame.
TEST(StationOnX, WithoutDirectRenderingItsFirstFrameMapsNoOpenGlDriver) {
  if (!StationProcess::canStart()) GTEST_SKIP() << "no network namespace can be made here (unshare --net)";
  VirtualXScreen x(QSize(1280, 800));
  if (x.display().isEmpty()) GTEST_SKIP() << "no virtual X screen (Xvfb, scripts/install-deps.sh installs it)";
  FreshStart fresh;
  fresh.station.showOn(x.display());
  ASSERT_TRUE(fresh.station.start());
  ASSERT_TRUE(fresh.waitForText("Station window shown")) << fresh.log();
  QStringList mapped = mappedFiles(fresh.station.process().processId());
  mapped.removeDuplicates();
  ASSERT_FALSE(mapped.filter(QLatin1String("libQt6XcbQpa")).isEmpty()) << mapped.join('\n').toStdString();
  for (const char* part : {"libLLVM", "/dri/", "_dri.so", "libGLX_mesa", "libgallium", "libglapi", "libdrm_", "libz3",
                           "libqxcb-glx-integration", "libqxcb-egl-integration"}) {
    const QStringList found = mapped.filter(QLatin1String(part));
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
  }
  EXPECT_NE(fresh.log().find("The X server offers no direct rendering"), std::string::npos) << fresh.log();
  fresh.station.process().terminate();
  ASSERT_TRUE(fresh.station.finish());
  EXPECT_EQ(fresh.station.process().exitCode(), 0);
}
