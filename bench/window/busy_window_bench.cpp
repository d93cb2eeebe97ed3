// What the station window costs while an aircraft flies: the running station on the main
// flight screen, with the video and then the map as the main view, its paired aircraft
// sending its telemetry at its full rate (position and status 50 Hz, gimbal status 10 Hz,
// the link counters once a second) and 30 frames a second of 1080p H.264 video. The
// aircraft holds its place: its figures jitter in their last digits (a centimetre, a
// thousandth of a degree, a millivolt), below what any read-out or the map shows, so a
// frame should draw the video's new picture and little else.
//
// The aircraft is another machine: its telemetry (sealed and sent by the test kit's peer)
// and its video are sealed and sent from a thread of its own, which also reads what the
// station sends it, so the GUI thread's share is the station's own. (Before, the
// telemetry was sent from the GUI thread, about a tenth of its share; picture_figures.py
// also prints the share with the aircraft's telemetry added, to compare with figures
// taken then.)
//
// Each iteration is one second (the station's fake clock runs as fast as real time). The
// counters: frames the window rendered per second, the scene graph's renders per second
// and the CPU time spent in them ("render", in per cent of one core), the same for the
// renders that swapped no frame ("idle_render"), the jobs issued on the station's database
// ("database_jobs", each a round trip to its worker thread), the GUI thread's
// CPU time and the process's in per cent of one core, the GUI thread's wake-ups per
// second and per frame (its voluntary context switches), the aircraft thread's ("aircraft")
// and the part of it that seals and sends the telemetry ("aircraft_telemetry"), the GUI
// thread's share again as "station_gui" (the station's own; "aircraft_apart" marks that
// it is the whole GUI share), and the items whose scene-graph nodes were updated
// per frame: "paints" (the item's content is made anew: updatePaintNode) and "moves" (its
// place, size or transform), "bare" (frames that updated no item's node at all) and the
// shared libraries of GStreamer (Qt Multimedia's media backend) mapped in the process.
// Where Qt Quick's private headers are installed the benchmark also prints, per item
// (class and the nearest object name), its paints and moves per frame, and what the
// software scene graph draws again over each new picture (the nodes, the pixels: the
// translucent overlays over the video); without them those counters are absent.
//
//   taskset -c 6 build/bench/window/busy_window_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRegion>
#include <QTimer>
#include <QtTest/QTest>

#ifdef KELVANE_BENCH_NODE_UPDATES
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgabstractsoftwarerenderer_p.h>
#include <QtQuick/private/qsgsoftwarerenderablenode_p.h>
#endif

#include "bench/common/window_bench.h"
#include "kelvane/storage/app_database.h"
#include "kelvane/storage/sqlite_database.h"
#include "testkit/station/flight_station.h"
#include "testkit/video/mapped_libraries.h"
#include "testkit/video/test_clip.h"
#include "testkit/video/video_sender.h"
#include "varsk_transport/src/aes_cipher.h"
#include "zelkora/types/manet/gimbal_camera_status_gen.h"
#include "zelkora/types/manet/telemetry_stats_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

namespace {

// The items whose nodes the scene graph is about to update, read at each synchronisation
// (the GUI thread waits then, whichever thread renders) from the window's dirty list.
class NodeUpdates {
 public:
#ifdef KELVANE_BENCH_NODE_UPDATES
  // "Class @ object name" of the item or its nearest named ancestor; QML types without
  // their generated suffix.
  static QString label(QQuickItem* item) {
    QString type = QString::fromLatin1(item->metaObject()->className());
    if (const qsizetype cut = type.indexOf(QLatin1String("_QML")); cut > 0) type.truncate(cut);
    for (QQuickItem* named = item; named; named = named->parentItem())
      if (!named->objectName().isEmpty()) return type + QLatin1String(" @ ") + named->objectName();
    return type;
  }
#endif
  struct Counts {
    int paints = 0;
    int moves = 0;
  };
  static constexpr bool kAvailable =
#ifdef KELVANE_BENCH_NODE_UPDATES
      true;
#else
      false;
#endif

  explicit NodeUpdates(QQuickWindow* window) {
#ifdef KELVANE_BENCH_NODE_UPDATES
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [this, window] { collect(window); },
                     Qt::DirectConnection);
#else
    (void)window;
#endif
  }
  void clear() {
    _byItem.clear();
    _bare = 0;
  }
  // Synchronisations in which no item's node was updated (a frame asked for by the
  // window itself, or by an item that changed nothing drawn).
  int bare() const { return _bare; }
  const std::map<QString, Counts>& byItem() const { return _byItem; }
  Counts total() const {
    Counts all;
    for (const auto& [_, c] : _byItem) {
      all.paints += c.paints;
      all.moves += c.moves;
    }
    return all;
  }

 private:
#ifdef KELVANE_BENCH_NODE_UPDATES
  void collect(QQuickWindow* window) {
    bool any = false;
    for (QQuickItem* item = QQuickWindowPrivate::get(window)->dirtyItemList; item;
         item = QQuickItemPrivate::get(item)->nextDirtyItem) {
      const quint32 dirty = QQuickItemPrivate::get(item)->dirtyAttributes;
      const bool paints = (dirty & QQuickItemPrivate::ContentUpdateMask) && (item->flags() & QQuickItem::ItemHasContents);
      const bool moves = dirty & (QQuickItemPrivate::TransformUpdateMask | QQuickItemPrivate::Size);
      if (!paints && !moves) continue;
      Counts& c = _byItem[label(item)];
      c.paints += paints ? 1 : 0;
      c.moves += moves ? 1 : 0;
      any = true;
    }
    if (!any) ++_bare;
  }
#endif
  std::map<QString, Counts> _byItem;
  int _bare = 0;
};

// What the software scene graph paints again with each new picture: every node drawn
// after the picture that is not opaque, where it meets the part of the picture that no
// opaque node over it hides (an opaque node hides the picture beneath it instead, and is
// not drawn again), and under a picture that is not opaque what it is drawn over; read
// from the renderer's list at the end of a render.
class OverPicture {
 public:
  struct Node {
    int type;  // QSGSoftwareRenderableNode::NodeType
    QRect rect;
    double area;  // of its rectangle over the picture, in pixels
    QString item;  // the item whose node it is
  };
  static constexpr bool kAvailable = NodeUpdates::kAvailable;

  explicit OverPicture(QQuickWindow* window) : _window(window) {
#ifdef KELVANE_BENCH_NODE_UPDATES
    QObject::connect(window, &QQuickWindow::afterRendering, window, [this] { if (_wanted) read(); },
                     Qt::DirectConnection);
#endif
  }
  // The nodes at the next render, with the picture of this item.
  void ask(QQuickItem* picture) {
    _picture = picture;
    _wanted = true;
  }
  const std::vector<Node>& nodes() const { return _nodes; }
  // Every node in the render list, and those of them that draw nothing (their opacity 0).
  int listed() const { return _listed; }
  int unseen() const { return _unseen; }
  double area() const {
    double a = 0;
    for (const Node& n : _nodes) a += n.area;
    return a;
  }

 private:
#ifdef KELVANE_BENCH_NODE_UPDATES
  void read() {
    auto* renderer = dynamic_cast<QSGAbstractSoftwareRenderer*>(QQuickWindowPrivate::get(_window)->renderer);
    if (!renderer) return;
    // The renderer's list is protected; a member pointer taken through a subclass reads it.
    struct Access : QSGAbstractSoftwareRenderer {
      using QSGAbstractSoftwareRenderer::renderableNodes;
    };
    const QVector<QSGSoftwareRenderableNode*>& list = (renderer->*(&Access::renderableNodes))();
    // The picture item's node (in the inset while the map is the main view).
    QSGNode* pictureNode = _picture ? QQuickItemPrivate::get(_picture)->paintNode : nullptr;
    qsizetype picture = -1;
    for (qsizetype i = 1; i < list.size() && pictureNode; ++i)
      if (list[i]->handle() == pictureNode) picture = i;
    _nodes.clear();
    // Which item each node belongs to: the nearest item node above it.
    std::map<const QSGNode*, QQuickItem*> owners;
    std::vector<QQuickItem*> items{_window->contentItem()};
    while (!items.empty()) {
      QQuickItem* item = items.back();
      items.pop_back();
      if (const QSGNode* node = QQuickItemPrivate::get(item)->itemNodeInstance) owners[node] = item;
      for (QQuickItem* child : item->childItems()) items.push_back(child);
    }
    auto owner = [&owners](const QSGNode* node) {
      for (; node; node = node->parent())
        if (auto it = owners.find(node); it != owners.end()) return NodeUpdates::label(it->second);
      return QString();
    };
    _listed = int(list.size());
    _unseen = int(std::count_if(list.begin(), list.end(), [](const QSGSoftwareRenderableNode* n) { return qFuzzyIsNull(n->opacity()); }));
    if (picture < 0) return;
    // The picture is drawn where no opaque node over it hides it, and so is every other
    // node over it there.
    QRegion drawn(list[picture]->boundingRectMax());
    for (qsizetype i = picture + 1; i < list.size(); ++i)
      if (list[i]->isOpaque()) drawn -= list[i]->boundingRectMin();
    auto add = [this, &owner](const QSGSoftwareRenderableNode* n, const QRegion& where) {
      QRegion over = where.intersected(n->boundingRectMax());
      if (!n->clipRegion().isEmpty()) over &= n->clipRegion();  // drawn within its clip only
      double area = 0;
      for (const QRect& r : over) area += double(r.width()) * r.height();
      if (area > 0) _nodes.push_back({int(n->type()), n->boundingRectMax(), area, owner(n->handle())});
    };
    for (qsizetype i = picture + 1; i < list.size(); ++i)
      if (!list[i]->isOpaque() && !qFuzzyIsNull(list[i]->opacity())) add(list[i], drawn);
    // A picture that is not opaque (drawn at just under full opacity) is drawn over what
    // lies under it, which is drawn again too, down to an opaque node that hides the rest.
    if (!list[picture]->isOpaque()) {
      QRegion under = drawn;
      for (qsizetype i = picture - 1; i >= 1 && !under.isEmpty(); --i) {
        if (qFuzzyIsNull(list[i]->opacity())) continue;
        add(list[i], under);
        if (list[i]->isOpaque()) under -= list[i]->boundingRectMin();
      }
    }
    _wanted = false;
  }
#endif
  QQuickWindow* _window;
  QQuickItem* _picture = nullptr;
  bool _wanted = false;
  std::vector<Node> _nodes;
  int _listed = 0;
  int _unseen = 0;
};

// The times the calling thread has gone to sleep and been woken (its voluntary context
// switches): the event loop's wake-ups, whatever woke it (a socket, a timer, a frame).
long threadWakeUps() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}

// The aircraft's telemetry of step n (20 ms each) while it holds its place.
VehiclePosition hoverPosition(int n) {
  VehiclePosition p;
  p.lat = 473977000 + n % 3 - 1;  // 1e-7 degree: about a centimetre
  p.lon = 85456000 + (n / 3) % 3 - 1;
  p.alt_el = 512000 + n % 7;  // millimetres
  p.alt_gnd = 12340 + n % 5;
  p.vel_ned = {n % 5, n % 3, -(n % 4)};  // millimetres per second
  // Heading 45°, the attitude's last bit flickering.
  p.att_q_ned = {30274, int16_t(n % 3 - 1), int16_t(n % 2), int16_t(12540 + n % 2)};
  p.home_lla.lat = 473967000;
  p.home_lla.lon = 85456000;
  return p;
}

VehicleStatus hoverStatus(int n) {
  VehicleStatus s;
  s.bat_v = uint16_t(16420 + n % 13);
  s.bat_c = int16_t(1230 + n % 4);
  s.bat_v_min = 4050;
  s.bat_temp = int16_t(3130 + n % 3);
  s.bat_level = 76;
  s.gnss_fix = GnssSolutionType::rtk_fix;
  s.gnss_sats = 21;
  s.gnss_pos_acc = uint16_t(16 + n % 3);
  s.current_mode = 3;
  s.autoland_delay = 255;
  s.throttle = uint8_t(48 + n % 2);
  s.motors_throttle = {uint8_t(47 + n % 2), 49, 48, uint8_t(50 - n % 2)};
  return s;
}

// The aircraft: its telemetry (position and status every 20 ms, the gimbal's status every
// 100 ms, the link counters every second) through its peer, and 30 frames a second of the
// 1080p clip, sealed and sent from a thread of its own with its own event loop (which
// also reads what the station sends it: the gate's acknowledgements, the link's
// messages), as another machine would.
class Aircraft : public QThread {
 public:
  Aircraft(AircraftPeer::Config peer, Endpoint router, std::shared_ptr<AesGcmCipher> cipher, uint16_t gatePort)
      : _peerConfig(std::move(peer)), _router(std::move(router)), _cipher(std::move(cipher)), _port(gatePort) {
    // The station's fake clock is the station thread's; the aircraft's peer delays
    // nothing, and keeps its own time.
    _peerConfig.clock = nullptr;
  }
  ~Aircraft() override {
    quit();
    wait();
  }
  // Starts the aircraft, its peer sending a first status to the station; false when a
  // socket could not be bound.
  bool begin() {
    start();
    while (!_started) QThread::msleep(1);
    return _bound;
  }
  // The thread's CPU time, and the part of it spent sealing and sending telemetry.
  double cpuSeconds() const { return _cpu.load(); }
  double telemetryCpuSeconds() const { return _telemetryCpu.load(); }

 protected:
  void run() override {
    VideoSender sender(VideoFragmenter(FlightStation::kAircraft, 0, _cipher, 1200), LinkFaults{}, _port);
    auto peer = AircraftPeer::start(_peerConfig);
    _bound = sender.bind() && peer.ok();
    if (_bound) {
      peer.value()->setStation(_router);
      peer.value()->sendData(QuelmoProtocolMessage::of(VehicleStatus::messageId, VehicleStatus{}));
    }
    _started = true;
    if (!_bound) return;
    const std::vector<EncodedFrame>& clip = testClip1080();
    size_t next = 0;
    int64_t timestampUs = 0;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&] {
      const EncodedFrame& f = clip[next];
      // Looping back to the clip's first (key) frame, the stream goes on in time.
      next = (next + 1) % clip.size();
      sender.sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(f.data, f.keyFrame, timestampUs)),
                       timestampUs);
      timestampUs += 33'333;
      sender.forgetUnacknowledged();  // loopback loses nothing
      _cpu = ::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    });
    QTimer telemetry;
    telemetry.setTimerType(Qt::PreciseTimer);
    int step = 0;
    QObject::connect(&telemetry, &QTimer::timeout, [&] {
      const double t0 = ::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      sendTelemetry(*peer.value(), step++);
      const double t1 = ::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      _telemetryCpu = _telemetryCpu + (t1 - t0);
      _cpu = t1;
    });
    frames.start(33);
    telemetry.start(20);
    exec();
  }

 private:
  static void sendTelemetry(AircraftPeer& peer, int n) {
    peer.sendData(QuelmoProtocolMessage::of(VehiclePosition::messageId, hoverPosition(n)));
    peer.sendData(QuelmoProtocolMessage::of(VehicleStatus::messageId, hoverStatus(n)));
    if (n % 5 == 0) {
      GimbalCameraStatus gimbal;
      gimbal.zoom = 250;
      peer.sendData(QuelmoProtocolMessage::of(GimbalCameraStatus::messageId, gimbal));
    }
    if (n % 50 == 0) {
      TelemetryStats stats;
      stats.packets_received = uint16_t(n);
      peer.sendData(QuelmoProtocolMessage::of(TelemetryStats::messageId, stats));
    }
  }

  AircraftPeer::Config _peerConfig;
  Endpoint _router;
  std::shared_ptr<AesGcmCipher> _cipher;
  uint16_t _port;
  std::atomic<bool> _started{false};
  std::atomic<bool> _bound{false};
  std::atomic<double> _cpu{0};
  std::atomic<double> _telemetryCpu{0};
};

struct BusyStation {
  FlightStation fs{[] {
    FlightStationOptions o;
    o.startsPeer = false;  // the aircraft's thread starts it
    return o;
  }()};
  std::unique_ptr<Aircraft> aircraft;
  std::unique_ptr<NodeUpdates> nodes;
  std::unique_ptr<OverPicture> overPicture;
  std::atomic<int> frames{0};
  // The scene graph's renders (a render that finds nothing changed swaps no frame) and
  // the rendering thread's CPU time in them.
  std::atomic<int> renders{0};
  std::atomic<double> renderCpu{0};
  // The renders that swapped no frame (the platform's own update request after a frame
  // the picture asked for at once finds nothing changed) and their CPU time.
  std::atomic<int> idleRenders{0};
  std::atomic<double> idleRenderCpu{0};
  double renderStart = 0;
  double unswapped = -1;  // the CPU time of the last render while no frame followed it
  bool started = false;

  BusyStation() {
    if (!fs.start().ok() || testClip1080().empty()) return;
    Result<Bytes> key = decodeHexStrict(FlightStation::kKeyHex);
    if (!key.ok()) return;
    auto cipher = AesGcmCipher::fromKey(key.value());
    if (!cipher.ok()) return;
    const std::optional<Endpoint> router = fs.routerEndpoint();
    if (!router) return;
    aircraft = std::make_unique<Aircraft>(fs.peerConfig(), *router, cipher.value(),
                                          uint16_t(fs.station->services().config().videoGatePort));
    if (!aircraft->begin() || !fs.awaitAircraftHeard().ok()) return;
    QQuickWindow* window = fs.window->window();
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this] {
          ++frames;
          unswapped = -1;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [this] {
          if (unswapped >= 0) {
            ++idleRenders;
            idleRenderCpu = idleRenderCpu + unswapped;
          }
          renderStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterRendering, window,
        [this] {
          ++renders;
          unswapped = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - renderStart;
          renderCpu = renderCpu + unswapped;
        },
        Qt::DirectConnection);
    nodes = std::make_unique<NodeUpdates>(window);
    overPicture = std::make_unique<OverPicture>(window);
    started = true;
  }

  // Real time with the station's fake clock alongside (in steps of 20 ms: the station's
  // timers fire as they would on its own clock), the aircraft sending all the while.
  void run(int ms) {
    QEventLoop loop;
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    QObject::connect(&clock, &QTimer::timeout, &loop, [this] { fs.h.clock.advance(Millis(20)); });
    clock.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
};

// Made at the first benchmark, destroyed before the application.
std::unique_ptr<BusyStation> gStation;
BusyStation& station() {
  if (!gStation) gStation = std::make_unique<BusyStation>();
  return *gStation;
}

void printItems(const char* view, const NodeUpdates& nodes, int frames) {
  if (!NodeUpdates::kAvailable || frames <= 0) return;
  std::vector<std::pair<QString, NodeUpdates::Counts>> rows(nodes.byItem().begin(), nodes.byItem().end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second.paints + a.second.moves > b.second.paints + b.second.moves;
  });
  // Every item updated at all in the measured time: what changes once in a while shows too.
  std::printf("%s: per frame (%d frames)   paints   moves   item\n", view, frames);
  const int indent = int(std::strlen(view)) + 27;
  for (const auto& [item, c] : rows)
    std::printf("%*s %8.3f %7.3f   %s\n", indent, "", double(c.paints) / frames, double(c.moves) / frames,
                qPrintable(item));
  std::printf("%*s %8.3f %7s   (frames that updated no item's node)\n", indent, "", double(nodes.bare()) / frames, "");
}

void printOverPicture(const char* view, const OverPicture& over) {
  static const char* const kTypes[] = {"rect",      "texture", "image", "painter", "rectangle", "glyphs",
                                       "ninepatch", "rectangle", "image", "sprite", "render node"};
  std::printf("%s: drawn again with each picture: %zu nodes, %.0f pixels\n", view, over.nodes().size(), over.area());
  for (const OverPicture::Node& n : over.nodes())
    std::printf("    %-10s %4d,%4d %4dx%-4d %8.0f px   %s\n", n.type >= 0 && n.type < 11 ? kTypes[n.type] : "?",
                n.rect.x(), n.rect.y(), n.rect.width(), n.rect.height(), n.area, qPrintable(n.item));
}

void measure(benchmark::State& state, const char* view) {
  BusyStation& s = station();
  s.run(2000);  // the first key frame decoded, the views settled
  s.nodes->clear();
  int frames = 0, renders = 0, idleRenders = 0;
  double renderCpu = 0, idleRenderCpu = 0;
  double gui = 0, cpu = 0, wall = 0, aircraft = 0, telemetry = 0;
  long wakeUps = 0;
  std::shared_ptr<SqliteDatabase> database = s.fs.station->services().appDatabase().database();
  const uint64_t jobs0 = database ? database->jobsIssued() : 0;
  for (auto _ : state) {
    const int f0 = s.frames, r0 = s.renders, i0 = s.idleRenders;
    const double rc0 = s.renderCpu, ic0 = s.idleRenderCpu;
    const double g0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double a0 = s.aircraft->cpuSeconds(), t0 = s.aircraft->telemetryCpuSeconds();
    const long w0 = threadWakeUps();
    QElapsedTimer t;
    t.start();
    s.run(1000);
    frames += s.frames - f0;
    renders += s.renders - r0;
    renderCpu += s.renderCpu - rc0;
    idleRenders += s.idleRenders - i0;
    idleRenderCpu += s.idleRenderCpu - ic0;
    gui += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - g0;
    cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    aircraft += s.aircraft->cpuSeconds() - a0;
    telemetry += s.aircraft->telemetryCpuSeconds() - t0;
    wakeUps += threadWakeUps() - w0;
    wall += double(t.nsecsElapsed()) * 1e-9;
  }
  state.counters["frames_per_s"] = frames / wall;
  state.counters["renders_per_s"] = renders / wall;
  state.counters["render_cpu_percent"] = 100.0 * renderCpu / wall;
  state.counters["idle_renders_per_s"] = idleRenders / wall;
  state.counters["idle_render_cpu_percent"] = 100.0 * idleRenderCpu / wall;
  if (database) state.counters["database_jobs_per_s"] = double(database->jobsIssued() - jobs0) / wall;
  state.counters["gui_cpu_percent"] = 100.0 * gui / wall;
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
  state.counters["gui_wakeups_per_s"] = double(wakeUps) / wall;
  if (frames > 0) state.counters["gui_wakeups_per_frame"] = double(wakeUps) / frames;
  state.counters["aircraft_cpu_percent"] = 100.0 * aircraft / wall;
  state.counters["aircraft_telemetry_cpu_percent"] = 100.0 * telemetry / wall;
  // Nothing of the aircraft's runs on the GUI thread: its share is the station's own (an
  // earlier version of this benchmark sent the telemetry from it, and gave this counter
  // as the GUI share less that sending). Marked so that scripts tell the two apart.
  state.counters["station_gui_cpu_percent"] = 100.0 * gui / wall;
  state.counters["aircraft_apart"] = 1;
  if (NodeUpdates::kAvailable && frames > 0) {
    const NodeUpdates::Counts all = s.nodes->total();
    state.counters["paints_per_frame"] = double(all.paints) / frames;
    state.counters["moves_per_frame"] = double(all.moves) / frames;
    state.counters["bare_per_frame"] = double(s.nodes->bare()) / frames;
  }
  state.counters["gstreamer_libraries"] = gstreamerLibrariesMapped();
  printItems(view, *s.nodes, frames);
  if (OverPicture::kAvailable) {
    s.overPicture->ask(s.fs.item("videoFramePicture"));
    s.run(200);
    state.counters["over_picture_nodes"] = double(s.overPicture->nodes().size());
    state.counters["over_picture_kpx"] = s.overPicture->area() / 1000;
    state.counters["render_list_nodes"] = s.overPicture->listed();
    state.counters["render_list_unseen"] = s.overPicture->unseen();
    printOverPicture(view, *s.overPicture);
  }
}

void BM_BusyFlightScreenVideoMain(benchmark::State& state) {
  if (!station().started) return state.SkipWithError("the station, its aircraft or the video clip did not start");
  measure(state, "video main");
}
void BM_BusyFlightScreenMapMain(benchmark::State& state) {
  if (!station().started) return state.SkipWithError("the station, its aircraft or the video clip did not start");
  tapInset(station().fs);
  measure(state, "map main");
  tapInset(station().fs);
}
BENCHMARK(BM_BusyFlightScreenVideoMain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BusyFlightScreenMapMain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return runWindowBenchmarks(argc, argv, [] { gStation.reset(); });
}
