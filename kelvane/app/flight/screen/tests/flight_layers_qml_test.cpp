// The flight screen's layers as a pilot meets them in English and in Arabic: each layer
// at its place by the window's left or right edge (the layers never mirror), the inset's
// tap area uncovered, each button taking the press at its centre, and the panels' rows
// with their parts apart in both reading orders. Over the real station without an
// aircraft, with the on-screen sticks on; any QML or Qt warning fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/flight/telemetry/rules/compass_rules.h"
#include "kelvane/app/flight/telemetry/state/compass_state.h"
#include "kelvane/storage/app_database.h"
#include "kelvane/terrain/terrain_sector_db_service.h"
#include "kelvane/app/map/panels/map_panels.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/map_view/raster_tile_layer.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/layout_faults.h"

using namespace smtest;

namespace {

constexpr double kW = 1280, kH = 800;

// Where a layer sits: its horizontal edge and margin, its vertical edge and margin.
enum class Side { left, right, centre, top, bottom };
struct Place {
  const char* name;
  Side horizontal;
  double x;
  Side vertical;
  double y;
};

// The screen's layout, from the window's edges, as laid out in every language. The right
// stick stands 8 px left of the telemetry box (W / 3.25 wide), on a whole pixel, and the
// base-map switch 8 px above the left stick, while the sticks show (they always do here).
const std::vector<Place>& screenPlaces() {
  static const std::vector<Place> places{
      {"inset", Side::left, 8, Side::bottom, 8},
      {"headingStripSlot", Side::centre, 0, Side::top, 8},
      {"cameraButtonsSlot", Side::right, 12, Side::top, kH / 2 - 120},
      {"flightButtonsSlot", Side::left, 12, Side::top, kH / 2 - 120},
      {"telemetryBoxSlot", Side::right, 8, Side::bottom, 8},
      {"menuButton", Side::left, 8, Side::top, 8},
      {"allTelemetryToggle", Side::right, 8, Side::top, 8},
      {"allTelemetryPanelSlot", Side::right, 8, Side::top, 71},
      {"terrainToggle", Side::right, 71, Side::top, 8},
      {"geoFenceToggle", Side::right, 134, Side::top, 8},
      {"terrainPanelSlot", Side::right, 8, Side::top, 71},
      {"geoFencePanel", Side::right, 8, Side::top, 72},
      {"notificationsSlot", Side::centre, 0, Side::bottom, 8},
      {"leftStickSlot", Side::left, kW * 0.2 + 16, Side::bottom, 8},
      {"rightStickSlot", Side::right, std::ceil(kW / 3.25 + 16), Side::bottom, 8},
      {"zoomReadoutSlot", Side::left, 8, Side::bottom, kH * 0.25 + 16},
      {"baseMapSwitchSlot", Side::left, kW * 0.2 + 16, Side::bottom, 8 + 130 + 8},
  };
  return places;
}

QRectF expectedRect(const Place& p, QSizeF size) {
  double x = p.x, y = p.y;
  if (p.horizontal == Side::right) x = kW - p.x - size.width();
  if (p.horizontal == Side::centre) x = (kW - size.width()) / 2;
  if (p.vertical == Side::bottom) y = kH - p.y - size.height();
  return {QPointF(x, y), size};
}

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
bool shown(QQuickItem* item) { return item && item->isVisible() && item->width() > 0 && item->height() > 0; }
bool within(QQuickItem* item, QQuickItem* ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}
// Every item under root whose object name starts with the prefix, in tree order.
void collect(QQuickItem* root, const QString& prefix, std::vector<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName().startsWith(prefix)) out.push_back(root);
  for (QQuickItem* child : root->childItems()) collect(child, prefix, out);
}
// Two rectangles overlap by more than a hair (touching edges do not count).
bool overlap(const QRectF& a, const QRectF& b) { return a.adjusted(0.5, 0.5, -0.5, -0.5).intersects(b); }

class FlightLayers : public ::testing::TestWithParam<const char*> {
 protected:
  FlightLayers() : fs(FlightStationOptions::withoutAircraft().inLanguage(GetParam())) {}
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    ControlsMappingNotifier& mapping = fs.station->container().controlsMappingNotifierProvider().notifier();
    ControlsMapping sticks = mapping.state();
    sticks.virtualGamepadEnabled = true;
    ASSERT_TRUE(spinTask(mapping.updateMapping(sticks)));
    ASSERT_TRUE(spinUntil([&] { return fs.flight().virtualGamepad(); }));
  }
  QQuickWindow* window() const { return fs.window->window(); }
  void settle() { spinUntil([] { return false; }, 60); }
  // The all-telemetry panel with every section expanded, once its sections exist.
  void openEverySection() {
    ASSERT_TRUE(spinUntil([&] { return findByName(fs.screen, "section_SIGNAL") != nullptr; }));
    std::vector<QQuickItem*> tiles;
    collect(fs.item("allTelemetryPanelSlot"), QStringLiteral("section_"), tiles);
    for (QQuickItem* tile : tiles)
      QMetaObject::invokeMethod(tile->property("section").value<QObject*>(), "setExpanded", Q_ARG(bool, true));
    settle();
  }
  void showMainView(bool video) {
    if ((fs.flight().mainView() == FlightScreen::MainView::Video) != video) fs.flight().swapViews();
    settle();
  }
  // A map's tiles load from the local server in real time, then fade in on the station's
  // clock: whether done() holds once they have.
  // Tiles are fetched and decoded in real time, their fade runs on the fake clock. One
  // round is not always enough: a map laid out again after its first tiles settled (the
  // inset's size comes late in a slow build) asks for more tiles, and a tile that failed
  // comes again after its back-off. So rounds of "every visible tile settled, some
  // loaded" in real time, then the fade on the fake clock, until the picture shows the
  // tiles or a bound of real time runs out.
  bool afterTilesFadeIn(const char* map, const std::function<bool()>& done) {
    auto* tiles = qobject_cast<mapview::RasterTileLayer*>(findByName(fs.item(map), "baseTileLayer"));
    if (!tiles) return false;
    const QDeadlineTimer deadline(30000);
    while (!done()) {
      if (deadline.hasExpired()) {
        ADD_FAILURE() << map << ": " << tiles->loadedVisibleTiles() << " visible tiles loaded, all settled "
                      << tiles->visibleSettled();
        return false;
      }
      // Settled with none loaded is a map not yet laid out (nothing visible).
      (void)spinUntil([&] { return tiles->visibleSettled() && tiles->loadedVisibleTiles() > 0; },
                      int(std::max<qint64>(1, deadline.remainingTime())));
      (void)fs.advanceUntil(done, Millis(1000));
    }
    return true;
  }
  void openOnly(std::optional<FlightScreen::Panel> panel) {
    FlightScreen& flight = fs.flight();
    for (auto p : {FlightScreen::Panel::AllTelemetry, FlightScreen::Panel::Terrain, FlightScreen::Panel::GeoFence}) {
      const bool open = p == FlightScreen::Panel::AllTelemetry ? flight.allTelemetryPanelOpen()
                        : p == FlightScreen::Panel::Terrain    ? flight.terrainPanelOpen()
                                                               : flight.geoFencePanelOpen();
      if (open != (panel == p)) flight.togglePanel(p);
    }
    settle();
  }
  // The item that a press at the point grabs, the press then cancelled so that nothing
  // acts on it.
  QQuickItem* pressGrabber(QPointF at) {
    QTest::mousePress(window(), Qt::LeftButton, {}, at.toPoint());
    QQuickItem* grabber = window()->mouseGrabberItem();
    if (grabber) grabber->ungrabMouse();
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at.toPoint());
    settle();
    return grabber;
  }
  QString where() const { return QString::fromLatin1(GetParam()); }
  // The pictures of the screen in Arabic, where asked for: the map as the main view,
  // without a panel and with the all-telemetry panel open, once the tiles have faded in.
  void savePicture(bool videoIsMain, std::optional<FlightScreen::Panel> panel) {
    saveDocsPicture(videoIsMain, panel);
    if (where() != QLatin1String("ar") || videoIsMain) return;
    const char* variable = !panel                                    ? "KELVANE_FLIGHT_AR_SCREENSHOT"
                           : panel == FlightScreen::Panel::AllTelemetry ? "KELVANE_TELEMETRY_PANEL_AR_SCREENSHOT"
                                                                      : nullptr;
    if (!variable || qEnvironmentVariableIsEmpty(variable)) return;
    QImage shot;
    (void)spinUntil([&] { return isTileColour((shot = fs.grab()).pixel(700, 450)) && isTileColour(shot.pixel(500, 650)); });
    EXPECT_TRUE(shot.save(qEnvironmentVariable(variable)));
  }

  // The documentation's pictures, where asked for (KELVANE_DOCS_PICTURES): each view as
  // the main one, without a panel and with the geo-fence panel, once the tiles show.
  void saveDocsPicture(bool videoIsMain, std::optional<FlightScreen::Panel> panel) {
    const QString folder = qEnvironmentVariable("KELVANE_DOCS_PICTURES");
    if (folder.isEmpty() || (panel && panel != FlightScreen::Panel::GeoFence)) return;
    QImage shot;
    (void)spinUntil([&] { return isTileColour((shot = fs.grab()).pixel(videoIsMain ? 136 : 700, videoIsMain ? 700 : 450)); });
    const QString name = QStringLiteral("flight-%1-%2%3.png")
                             .arg(where(), videoIsMain ? QStringLiteral("video") : QStringLiteral("map"),
                                  panel ? QStringLiteral("-geofence") : QString());
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
  }

  FlightStation fs;
};

// The panels' rows, in the three languages.
class FlightPanelRows : public FlightLayers {};

TEST_P(FlightLayers, KeepTheirPlacesAndEachButtonTakesThePressAtItsCentre) {
  // Every layer is a FlightLayer: placed alike in every language, its content in the
  // reading order.
  QQuickItem* layers = fs.item("flightLayers");
  ASSERT_NE(layers, nullptr);
  EXPECT_GE(layers->childItems().size(), 19);
  for (QQuickItem* layer : layers->childItems())
    EXPECT_TRUE(QByteArray(layer->metaObject()->className()).startsWith("FlightLayer")) << layer->objectName().toStdString();
  struct Case {
    const char* name;
    bool videoIsMain;
    std::optional<FlightScreen::Panel> panel;
    std::vector<const char*> panelsShown;
  };
  const std::vector<Case> cases{
      {"video", true, std::nullopt, {}},
      {"video, all telemetry", true, FlightScreen::Panel::AllTelemetry, {"allTelemetryPanelSlot"}},
      {"map", false, std::nullopt, {}},
      {"map, all telemetry", false, FlightScreen::Panel::AllTelemetry, {"allTelemetryPanelSlot"}},
      {"map, terrain", false, FlightScreen::Panel::Terrain, {"terrainPanelSlot"}},
      {"map, geo-fence", false, FlightScreen::Panel::GeoFence, {"geoFencePanel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showMainView(c.videoIsMain);
    openOnly(c.panel);
    std::vector<QRectF> panels;
    int placed = 0;
    for (const Place& p : screenPlaces()) {
      QQuickItem* item = fs.item(p.name);
      if (!shown(item)) continue;
      ++placed;
      const QRectF at = sceneRect(item);
      QRectF expected = expectedRect(p, at.size());
      // The camera buttons stand 12 px left of a shown panel that reaches over their place.
      for (const char* shownPanel : c.panelsShown) {
        const QRectF panel = sceneRect(fs.item(shownPanel));
        if (qstrcmp(p.name, "cameraButtonsSlot") == 0 && panel.top() < expected.bottom() && panel.bottom() > expected.top())
          expected.moveRight(panel.left() - 12);
      }
      EXPECT_NEAR(at.x(), expected.x(), 0.5) << p.name;
      EXPECT_NEAR(at.y(), expected.y(), 0.5) << p.name;
      if (std::find_if(c.panelsShown.begin(), c.panelsShown.end(), [&](const char* n) { return qstrcmp(n, p.name) == 0; }) !=
          c.panelsShown.end())
        panels.push_back(at);
    }
    EXPECT_EQ(panels.size(), c.panelsShown.size());
    EXPECT_GE(placed, c.videoIsMain ? 9 : 12);
    // No layer that the pilot reads or presses lies over another (the panels cover what
    // is under them, see below).
    std::vector<std::pair<const char*, QRectF>> layersShown;
    for (const Place& p : screenPlaces())
      if (shown(fs.item(p.name)) && !QByteArray(p.name).contains("Panel"))
        layersShown.emplace_back(p.name, sceneRect(fs.item(p.name)));
    for (size_t i = 0; i < layersShown.size(); ++i)
      for (size_t j = i + 1; j < layersShown.size(); ++j)
        EXPECT_FALSE(overlap(layersShown[i].second, layersShown[j].second))
            << layersShown[i].first << " and " << layersShown[j].first;
    savePicture(c.videoIsMain, c.panel);

    // The inset swaps from anywhere on it: its quarters' centres reach its tap area.
    QQuickItem* insetTap = fs.item("insetTapArea");
    ASSERT_NE(insetTap, nullptr);
    const QRectF inset = sceneRect(insetTap);
    for (QPointF f : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
      const QPointF at(inset.x() + f.x() * inset.width(), inset.y() + f.y() * inset.height());
      EXPECT_EQ(pressGrabber(at), insetTap) << at.x() << "," << at.y();
    }
    // Each button that no open panel lies over takes the press at its centre.
    std::vector<QQuickItem*> buttons;
    for (const char* name : {"menuButton", "allTelemetryToggle", "terrainToggle", "geoFenceToggle"})
      if (QQuickItem* b = fs.item(name)) buttons.push_back(b);
    collect(fs.item("flightButtonsSlot"), QStringLiteral("armButton"), buttons);
    for (const char* name : {"gotoButton", "positionButton", "followButton", "landButton", "rthButton"})
      collect(fs.item("flightButtonsSlot"), QString::fromLatin1(name), buttons);
    collect(fs.item("cameraButtonsSlot"), QStringLiteral("camModeButton"), buttons);
    collect(fs.item("cameraButtonsSlot"), QStringLiteral("shutterButton"), buttons);
    int pressed = 0;
    for (QQuickItem* b : buttons) {
      if (!shown(b)) continue;
      const QRectF r = sceneRect(b);
      if (std::any_of(panels.begin(), panels.end(), [&](const QRectF& p) { return overlap(p, r); })) continue;
      ++pressed;
      EXPECT_TRUE(within(pressGrabber(r.center()), b)) << b->objectName().toStdString();
    }
    EXPECT_GE(pressed, 3);
  }
}

// The rows' parts, in both reading orders: a row's texts never lie under its buttons
// or its arrow, and a card's label never on its value.
TEST_P(FlightLayers, PanelRowsKeepTheirPartsApart) {
  const bool rightToLeft = where() == QLatin1String("ar");
  // The all-telemetry section headers: the title at the reading start, the arrow at the end.
  fs.flight().togglePanel(FlightScreen::Panel::AllTelemetry);
  ASSERT_TRUE(spinUntil([&] { return findByName(fs.screen, "section_SIGNAL") != nullptr; }));
  std::vector<QQuickItem*> titles, arrows;
  collect(fs.item("allTelemetryPanelSlot"), QStringLiteral("sectionTitle"), titles);
  collect(fs.item("allTelemetryPanelSlot"), QStringLiteral("sectionArrow"), arrows);
  ASSERT_FALSE(titles.empty());
  ASSERT_EQ(titles.size(), arrows.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    const QRectF title = sceneRect(titles[i]), arrow = sceneRect(arrows[i]);
    EXPECT_FALSE(overlap(title, arrow)) << i;
    EXPECT_EQ(title.center().x() > arrow.center().x(), rightToLeft) << i;
  }

  // A video-gate card's pairs: the label at the reading start, the value at the end.
  QQmlEngine* engine = qmlEngine(fs.screen);
  ASSERT_NE(engine, nullptr);
  QQmlComponent card(engine);
  card.setData(QByteArrayLiteral("import QtQuick\nimport Kelvane.Telemetry\n"
                                 "SectionRow { width: 300; kind: TelemetrySection.Card; label: \"UDP 5600\";"
                                 " text: \"\"; dots: [\"#FF00CC44\"]; dotColor: \"#FF00CC44\";"
                                 " frameColor: \"#FF00CC44\"; lines: []; headingLines: [];"
                                 " pairLabels: [\"Bitrate\", \"Frames\"]; pairValues: [\"1.20 Mbit/s\", \"1520\"] }"),
               QUrl(QStringLiteral("qrc:/card_test.qml")));
  ASSERT_TRUE(card.isReady()) << card.errorString().toStdString();
  std::unique_ptr<QQuickItem> row(qobject_cast<QQuickItem*>(card.create()));
  ASSERT_NE(row, nullptr);
  row->setParentItem(fs.item("allTelemetryTitle")->parentItem());  // inside the panel's reading order
  settle();
  std::vector<QQuickItem*> labels, values;
  collect(row.get(), QStringLiteral("cardLabel"), labels);
  collect(row.get(), QStringLiteral("cardValue"), values);
  ASSERT_EQ(labels.size(), 2u);
  ASSERT_EQ(values.size(), 2u);
  for (size_t i = 0; i < labels.size(); ++i) {
    const QRectF label = sceneRect(labels[i]), value = sceneRect(values[i]);
    EXPECT_FALSE(overlap(label, value)) << i;
    EXPECT_EQ(label.center().x() > value.center().x(), rightToLeft) << i;
  }
  row.reset();

  // A geo-fence row: its name at the reading start, its buttons at the end.
  showMainView(false);
  auto stored = [&]() -> Task<> {
    co_await fs.station->map()->geoFences.list().add(
        GeoFence(0, 0, "a fence with a long name", ZoneType::allowed, GeoFenceCircle({47.0, 8.0}, 40), 0.4));
  };
  ASSERT_TRUE(spinTask(stored()));
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  ASSERT_TRUE(spinUntil([&] { return fs.item("geoFenceRow0") != nullptr; }));
  settle();
  const QRectF text = sceneRect(fs.item("geoFenceRowText"));
  const QRectF buttons = sceneRect(fs.item("geoFenceRowButtons"));
  EXPECT_FALSE(overlap(text, buttons));
  EXPECT_EQ(text.center().x() > buttons.center().x(), rightToLeft);
}

// An open panel keeps its list below its title and takes every wheel, drag and tap on
// it: none reaches the map under it.
TEST_P(FlightLayers, OpenPanelsClipTheirListsAndKeepTheirInput) {
  showMainView(false);
  mapview::MapCanvas* canvas = qobject_cast<mapview::MapCanvas*>(findByName(fs.item("mainMap"), "mapCanvas"));
  ASSERT_NE(canvas, nullptr);
  auto wheelAt = [&](QPointF at) {
    QWheelEvent wheel(at, window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &wheel);
    settle();
  };
  // Beside the panels, the wheel zooms the map.
  double zoom = canvas->zoom();
  wheelAt(QPointF(300, 400));
  ASSERT_LT(canvas->zoom(), zoom);
  zoom = canvas->zoom();

  fs.flight().togglePanel(FlightScreen::Panel::AllTelemetry);
  // Every section expanded: the list is longer than the panel and scrolls.
  openEverySection();
  QQuickItem* title = fs.item("allTelemetryTitle");
  QQuickItem* list = fs.item("telemetrySections");
  ASSERT_TRUE(title && list);
  ASSERT_TRUE(spinUntil([&] { return list->property("contentHeight").toDouble() > list->height() + 100; }, 3000));
  settle();
  const QRect titleRect = sceneRect(title).toAlignedRect().adjusted(1, 1, -1, -1);
  const QImage before = fs.grab().copy(titleRect);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  settle();
  // The map under the panel shows through its near-opaque fill, as faint as its tiles'
  // fade: only a row drawn over the title changes the picture by more.
  const QImage after = fs.grab().copy(titleRect);
  int changed = 0;
  for (int x = 0; x < after.width(); ++x)
    for (int y = 0; y < after.height(); ++y) {
      const QRgb a = after.pixel(x, y), b = before.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60) ++changed;
    }
  EXPECT_EQ(changed, 0) << "the list is drawn over the title";

  // On the panel, over its list and its title: neither a wheel nor a tap reaches the map.
  for (QPointF at : {sceneRect(list).center(), sceneRect(title).center()}) {
    wheelAt(at);
    QTest::mouseClick(window(), Qt::LeftButton, {}, at.toPoint());
    settle();
    EXPECT_DOUBLE_EQ(canvas->zoom(), zoom);
  }
  for (auto panel : {FlightScreen::Panel::Terrain, FlightScreen::Panel::GeoFence}) {
    fs.flight().togglePanel(panel);
    settle();
    QQuickItem* box = fs.item(panel == FlightScreen::Panel::Terrain ? "terrainPanel" : "geoFencePanel");
    ASSERT_TRUE(shown(box));
    wheelAt(sceneRect(box).center() + QPointF(0, sceneRect(box).height() / 2 - 4));
    EXPECT_DOUBLE_EQ(canvas->zoom(), zoom);
  }
}

// The heading strip draws its end labels whole: at heading 0 the "W" and the "E" at the
// tape's ends reach into the strip's side padding.
TEST_P(FlightLayers, TheHeadingStripDrawsItsEndLabelsWhole) {
  QQuickItem* strip = fs.item("headingStripSlot");
  ASSERT_TRUE(shown(strip));
  const QRectF r = sceneRect(strip);
  const double b = r.width() / 500;
  auto whiteIn = [&](const QImage& shot, double fromX, double toX) {
    for (int x = int(fromX); x < int(toX); ++x)
      for (int y = int(r.y() + 8 * b); y < int(r.y() + 50 * b); ++y)
        if (qRed(shot.pixel(x, y)) > 180 && qGreen(shot.pixel(x, y)) > 180 && qBlue(shot.pixel(x, y)) > 180) return true;
    return false;
  };
  QImage shot;
  EXPECT_TRUE(spinUntil([&] { return whiteIn(shot = fs.grab(), r.x() + 2, r.x() + 16 * b); }, 3000)) << "W";
  EXPECT_TRUE(whiteIn(shot, r.right() - 16 * b, r.right() - 2)) << "E";
}

// The inset's content ends at its rounded corners: the corner pixels show what lies
// under the inset, the pixels beside them the inset's content, before and after a swap.
TEST_P(FlightLayers, TheInsetShowsItsContentWithinItsRoundedCorners) {
  QQuickItem* inset = fs.item("inset");
  ASSERT_TRUE(shown(inset));
  const QRectF r = sceneRect(inset);
  const QPoint topEdge(int(r.left()) + 14, int(r.top()) + 1), bottomEdge(int(r.right()) - 14, int(r.bottom()) - 2);
  const std::vector<QPoint> corners{QPoint(int(r.left()) + 1, int(r.top()) + 1), QPoint(int(r.right()) - 2, int(r.top()) + 1),
                                    QPoint(int(r.left()) + 1, int(r.bottom()) - 2),
                                    QPoint(int(r.right()) - 2, int(r.bottom()) - 2)};
  // The map's tiles fade in: wait until the edges beside the corners show them.
  QImage shot;
  ASSERT_TRUE(afterTilesFadeIn("insetMap", [&] {
    shot = fs.grab();
    return isTileColour(shot.pixel(topEdge)) && isTileColour(shot.pixel(bottomEdge));
  }));
  for (QPoint corner : corners) EXPECT_FALSE(isTileColour(shot.pixel(corner))) << corner.x() << "," << corner.y();

  // The map fills the window, the (black) video is the inset: the corners show the map
  // once its tiles have faded in.
  showMainView(false);
  auto black = [](QRgb c) { return qRed(c) < 20 && qGreen(c) < 20 && qBlue(c) < 20; };
  EXPECT_TRUE(afterTilesFadeIn("mainMap", [&] {
    shot = fs.grab();
    return black(shot.pixel(topEdge)) && black(shot.pixel(bottomEdge)) &&
           std::all_of(corners.begin(), corners.end(), [&](QPoint c) { return isTileColour(shot.pixel(c)); });
  }));
}

// The accent blue of the sections' arrows (while expanded) and of the spinners.
TEST_P(FlightLayers, TheSectionArrowsAndTheSpinnersAreTheAccentBlue) {
  fs.flight().togglePanel(FlightScreen::Panel::AllTelemetry);
  ASSERT_TRUE(spinUntil([&] { return findByName(fs.screen, "section_BATTERY") != nullptr; }));
  settle();
  auto accentIn = [&](QQuickItem* item) {
    const QImage shot = fs.grab();
    const QRect r = sceneRect(item).toAlignedRect();
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb c = shot.pixel(x, y);
        if (qRed(c) < 60 && std::abs(qGreen(c) - 0xAA) < 40 && qBlue(c) > 200) return true;
      }
    return false;
  };
  auto* battery = qobject_cast<QQuickItem*>(findByName(fs.screen, "section_BATTERY"));
  ASSERT_NE(battery, nullptr);
  ASSERT_TRUE(battery->property("section").value<QObject*>()->property("expanded").toBool());
  QQuickItem* arrow = qobject_cast<QQuickItem*>(findByName(battery, "sectionArrow"));
  QQuickItem* spinner = qobject_cast<QQuickItem*>(findByName(battery, "loadingSpinner"));
  ASSERT_TRUE(shown(arrow) && shown(spinner));
  EXPECT_TRUE(accentIn(arrow));
  EXPECT_TRUE(spinUntil([&] { return accentIn(spinner); }, 2000));
}

// Stores the fences, one after the other.
Task<> storeFences(GeoFenceListNotifier& list, std::vector<GeoFence> fences) {
  for (GeoFence& fence : fences) co_await list.add(std::move(fence));
}

// The extent of the accent-blue pixels inside the item's rectangle: a spinner's ring
// spans its item, a dot only its middle.
QSize accentExtent(const QImage& shot, QQuickItem* item) {
  const QRect r = sceneRect(item).toAlignedRect();
  int left = r.right() + 1, right = r.left() - 1, top = r.bottom() + 1, bottom = r.top() - 1;
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QRgb c = shot.pixel(x, y);
      if (qRed(c) < 90 && qGreen(c) > 80 && qBlue(c) > 160 && qBlue(c) - qRed(c) > 100) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  return right < left ? QSize() : QSize(right - left + 1, bottom - top + 1);
}

// The spinners of the sections that wait for data: a ring 16 px across, drawn to its
// edges while it turns.
TEST_P(FlightLayers, TheSpinnersAreRingsSixteenPixelsAcross) {
  fs.flight().togglePanel(FlightScreen::Panel::AllTelemetry);
  ASSERT_TRUE(spinUntil([&] { return findByName(fs.screen, "section_BATTERY") != nullptr; }));
  settle();
  std::vector<QQuickItem*> spinners;
  collect(fs.item("allTelemetryPanelSlot"), QStringLiteral("loadingSpinner"), spinners);
  ASSERT_FALSE(spinners.empty());
  for (QQuickItem* spinner : spinners) {
    if (!shown(spinner)) continue;
    EXPECT_NEAR(spinner->width(), 16, 0.01);
    EXPECT_NEAR(spinner->height(), 16, 0.01);
    // Over a few frames of its turn, the ring reaches (nearly) every edge of its box.
    QSize widest;
    for (int frame = 0; frame < 6; ++frame) {
      widest = widest.expandedTo(accentExtent(fs.grab(), spinner));
      spinUntil([] { return false; }, 40);
    }
    EXPECT_GE(widest.width(), 13);
    EXPECT_GE(widest.height(), 13);
  }
}

// An open panel hides what lies under it: where it lies over the camera buttons (and the
// main view under them) its picture is the same with those layers hidden, and a press
// there goes to the panel. A polygon of many points makes the fence editor long enough.
// An open side panel reaching down over the camera buttons' place: nothing of the layers
// under it shows through and a press there is the panel's, and the camera buttons stand
// beside it, each taking the press at its centre.
TEST_P(FlightLayers, AnOpenPanelCoversTheLayersUnderItAndTheCameraButtonsStandBesideIt) {
  std::vector<LatLng> points;
  for (int i = 0; i < 8; ++i) points.push_back({47.0 + 0.001 * std::cos(i * 0.785), 8.0 + 0.001 * std::sin(i * 0.785)});
  std::vector<GeoFence> fences;
  fences.emplace_back(0, 0, "eight corners", ZoneType::allowed, GeoFencePolygon(points), 0.4);
  ASSERT_TRUE(spinTask(storeFences(fs.station->map()->geoFences.list(), std::move(fences))));
  struct Case {
    const char* name;
    bool videoIsMain;
    FlightScreen::Panel panel;
    const char* box;
  };
  const Case cases[] = {
      {"video, all telemetry", true, FlightScreen::Panel::AllTelemetry, "allTelemetryPanelSlot"},
      {"map, all telemetry", false, FlightScreen::Panel::AllTelemetry, "allTelemetryPanelSlot"},
      {"map, fence editor", false, FlightScreen::Panel::GeoFence, "geoFencePanel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showMainView(c.videoIsMain);
    openOnly(c.panel);
    if (c.panel == FlightScreen::Panel::GeoFence) {
      ASSERT_TRUE(spinUntil([&] { return shown(fs.item("geoFenceRow0")); }));
      QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(fs.item("geoFenceRow0")).center().toPoint());
      ASSERT_TRUE(spinUntil([&] { return shown(fs.item("geoFencePoint7")); }));
    }
    settle();
    QQuickItem* box = fs.item(c.box);
    QQuickItem* camera = fs.item("cameraButtonsSlot");
    ASSERT_TRUE(shown(box) && shown(camera));
    // The camera buttons' place without a panel, by the window's right edge.
    const QRectF rulePlace(kW - 12 - camera->width(), kH / 2 - 120, camera->width(), camera->height());
    const QRect covered = sceneRect(box).intersected(rulePlace).toAlignedRect().adjusted(1, 1, -1, -1);
    ASSERT_FALSE(covered.isEmpty());
    auto differing = [](const QImage& a, const QImage& b) {
      int n = 0;
      for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y) {
          const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
          if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 3) ++n;
        }
      return n;
    };
    QQuickItem* layers = fs.item("flightLayers");
    // The panel's own rows may still settle: compared only where the picture with the
    // layers shown is the same before and after the one with them hidden.
    int seen = -1;
    for (int attempt = 0; attempt < 5 && seen < 0; ++attempt) {
      const QImage over = fs.grab().copy(covered);
      std::vector<QQuickItem*> hidden;
      for (QQuickItem* layer : layers->childItems()) {
        if (within(box, layer)) break;
        if (layer->isVisible()) {
          layer->setVisible(false);
          hidden.push_back(layer);
        }
      }
      settle();
      const QImage alone = fs.grab().copy(covered);
      for (QQuickItem* layer : hidden) layer->setVisible(true);
      settle();
      if (differing(over, fs.grab().copy(covered)) == 0) seen = differing(over, alone);
    }
    ASSERT_GE(seen, 0) << "the panel never settled";
    EXPECT_EQ(seen, 0) << "pixels of the layers under the panel show through";
    std::vector<QQuickItem*> buttons;
    collect(camera, QStringLiteral("camModeButton"), buttons);
    collect(camera, QStringLiteral("shutterButton"), buttons);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(within(pressGrabber(QRectF(covered).center()), box));
    EXPECT_NEAR(sceneRect(camera).top(), rulePlace.top(), 0.5);
    EXPECT_NEAR(sceneRect(camera).right(), sceneRect(box).left() - 12, 0.5);
    for (QQuickItem* b : buttons) {
      EXPECT_FALSE(overlap(sceneRect(b), sceneRect(box))) << b->objectName().toStdString();
      EXPECT_TRUE(within(pressGrabber(sceneRect(b).center()), b)) << b->objectName().toStdString();
    }
  }
}

// Every row of every panel in the states that show its rows, in each language and both
// directions of writing: no text, icon or button lies over another, no text is cut
// short or runs out of its row. The all-telemetry panel with every section open, at the
// top and scrolled to the end; the terrain panel empty, waiting for the first corner,
// with its estimate and with a sector; the fence list, a polygon's and a circle's editor.
TEST_P(FlightPanelRows, NoPartLiesOverAnotherIsCutOrLeavesItsRow) {
  MapState& map = *fs.station->map();
  std::vector<GeoFence> fences;
  fences.emplace_back(0, 0, "north field", ZoneType::allowed,
                      GeoFencePolygon({{47.0, 8.0}, {47.0, 8.002}, {47.002, 8.001}}), 0.4);
  fences.emplace_back(0, 0, "tower", ZoneType::restricted, GeoFenceCircle({47.001, 8.001}, 65), 0.4);
  ASSERT_TRUE(spinTask(storeFences(map.geoFences.list(), std::move(fences))));
  auto tap = [&](const char* name) {
    ASSERT_TRUE(spinUntil([&] { return shown(fs.item(name)); })) << name;
    QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(fs.item(name)).center().toPoint());
    settle();
  };
  auto everySectionOpen = [&] { openEverySection(); };
  struct Case {
    const char* name;
    FlightScreen::Panel panel;
    const char* box;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases{
      {"all telemetry", FlightScreen::Panel::AllTelemetry, "allTelemetryPanelSlot", everySectionOpen},
      {"all telemetry, at the end", FlightScreen::Panel::AllTelemetry, "allTelemetryPanelSlot",
       [&] {
         everySectionOpen();
         QMetaObject::invokeMethod(fs.item("telemetrySections"), "positionViewAtEnd");
       }},
      {"terrain, empty", FlightScreen::Panel::Terrain, "terrainPanel", {}},
      {"terrain, first corner", FlightScreen::Panel::Terrain, "terrainPanel", [&] { map.terrain.selection().startSelection(); }},
      {"terrain, estimate", FlightScreen::Panel::Terrain, "terrainPanel",
       [&] { map.terrain.selection().setBounds(47.38, 8.52, 47.42, 8.58); }},
      {"terrain, estimate over the limit", FlightScreen::Panel::Terrain, "terrainPanel",
       [&] { map.terrain.selection().setBounds(40.0, 2.0, 48.0, 12.0); }},
      {"fence list", FlightScreen::Panel::GeoFence, "geoFencePanel", {}},
      {"polygon editor", FlightScreen::Panel::GeoFence, "geoFencePanel", [&] { tap("geoFenceRow0"); }},
      {"circle editor", FlightScreen::Panel::GeoFence, "geoFencePanel", [&] { tap("geoFenceRow1"); }},
  };
  showMainView(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openOnly(std::nullopt);
    openOnly(c.panel);
    if (c.prepare) c.prepare();
    settle();
    QQuickItem* box = fs.item(c.box);
    ASSERT_TRUE(shown(box));
    const QStringList found = layoutFaults(box, fs.grab());
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    map.terrain.selection().clear();
    if (fs.station->map()->geoFences.editing().isEditing()) tap("geoFenceCancel");
  }
}

// The fence editor's captions, the empty point list's hint and the circle's radius start
// at the reading side of the panel: its left edge in English, its right edge in Arabic.
TEST_P(FlightPanelRows, TheFenceEditorsTextsStartAtTheReadingSide) {
  MapState& map = *fs.station->map();
  const bool rightToLeft = where() == QLatin1String("ar");
  showMainView(false);
  openOnly(FlightScreen::Panel::GeoFence);
  ASSERT_TRUE(spinUntil([&] { return shown(fs.item("geoFenceAdd")); }));
  QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(fs.item("geoFenceAdd")).center().toPoint());
  settle();
  ASSERT_TRUE(map.geoFences.editing().isEditing());
  // The drawn extent of a text: its content within its box, by its effective alignment.
  auto drawn = [](QQuickItem* text) {
    const QRectF box = sceneRect(text);
    const double content = text->property("contentWidth").toDouble();
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    const double left = align == Qt::AlignRight     ? box.right() - content
                        : align == Qt::AlignHCenter ? box.center().x() - content / 2
                                                    : box.left();
    return QRectF(left, box.top(), content, box.height());
  };
  const QRectF panel = sceneRect(fs.item("geoFencePanel"));
  for (bool circle : {false, true}) {
    SCOPED_TRACE(circle ? "circle" : "polygon");
    if (circle) fs.flight().panels()->geoFence()->setCircle(true);
    settle();
    std::vector<QQuickItem*> texts;
    collect(fs.item("geoFencePanel"), QStringLiteral("geoFenceCaption"), texts);
    texts.push_back(fs.item("geoFenceOpacityCaption"));
    texts.push_back(fs.item(circle ? "geoFenceRadius" : "geoFenceNoPoints"));
    ASSERT_GE(texts.size(), 5u);
    for (QQuickItem* text : texts) {
      ASSERT_TRUE(shown(text));
      const QRectF at = drawn(text);
      // Within the panel's margin and, for the radius, its icon beside it.
      if (rightToLeft)
        EXPECT_GT(at.right(), panel.right() - 40) << text->property("text").toString().toStdString();
      else
        EXPECT_LT(at.left(), panel.left() + 40) << text->property("text").toString().toStdString();
    }
  }
  QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(fs.item("geoFenceCancel")).center().toPoint());
  settle();
}

// The flight buttons' lettering stays inside its disc: "ARM" with white on either side of
// it along the disc's middle line. The home badge under the heading strip reads "H",
// then its distance, in every language.
TEST_P(FlightLayers, TheArmLetteringFitsItsDiscAndTheHomeBadgeReadsLabelThenDistance) {
  QQuickItem* arm = nullptr;
  ASSERT_TRUE(spinUntil([&] { return shown(arm = fs.item("armButton")); }));
  settle();
  auto* text = qobject_cast<QQuickItem*>(findByName(arm, "roundButtonText"));
  ASSERT_NE(text, nullptr);
  const QRectF disc = sceneRect(arm);
  EXPECT_LE(text->property("contentWidth").toDouble(), disc.width() - 8) << "the lettering is wider than the disc";
  const QImage shot = fs.grab();
  const int y = int(disc.center().y());
  auto white = [](QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; };
  for (int dx = 2; dx <= 4; ++dx) {
    EXPECT_TRUE(white(shot.pixel(int(disc.left()) + dx, y))) << "left, " << dx;
    EXPECT_TRUE(white(shot.pixel(int(disc.right()) - dx, y))) << "right, " << dx;
  }

  fs.flight().readouts()->headingStrip()->controller()->addMarker({200, compass::kHomeMarkerColor, "H", "20 m"});
  settle();
  QQuickItem* label = fs.item("compassBadgeLabel");
  QQuickItem* distance = fs.item("compassBadgeDistance");
  ASSERT_TRUE(shown(label) && shown(distance));
  EXPECT_LT(sceneRect(label).right(), sceneRect(distance).left() + 0.5);
  EXPECT_EQ(distance->property("text").toString(), "20 m");
}

// With a sector stored before the start: its row shows the sector's bounds whole.
class TerrainRows : public FlightLayers {
 protected:
  void SetUp() override {
    AppDatabaseOptions o;
    o.folder = fs.h.dir.path();
    AppDatabase db(fs.h.clock, o);
    ASSERT_TRUE(spun(db.initialize()).ok());
    TerrainSector sector;
    sector.id = QStringLiteral("1700000000000");
    sector.southLat = 47.3870;
    sector.northLat = 47.4070;
    sector.westLon = 8.5350;
    sector.eastLon = 8.5550;
    sector.totalTiles = sector.downloadedTiles = 4;
    sector.createdAt = QDateTime::currentDateTime();
    ASSERT_TRUE(spun(TerrainSectorDbService(db.database()).upsert(sector)).ok());
    ASSERT_TRUE(spun(db.close()).ok());
    FlightLayers::SetUp();
  }
};

TEST_P(TerrainRows, ASectorRowShowsItsBoundsWholeBesideItsButtons) {
  showMainView(false);
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  ASSERT_TRUE(spinUntil([&] { return shown(fs.item("terrainSectorBounds0")); }));
  settle();
  QQuickItem* bounds = fs.item("terrainSectorBounds0");
  EXPECT_FALSE(bounds->property("truncated").toBool());
  const QRectF text = sceneRect(bounds);
  EXPECT_GE(text.width(), bounds->property("contentWidth").toDouble() - 0.5);
  EXPECT_FALSE(overlap(text, sceneRect(fs.item("terrainFlyTo0"))));
  EXPECT_FALSE(overlap(text, sceneRect(fs.item("terrainSectorAction0"))));
  EXPECT_TRUE(sceneRect(fs.item("terrainPanel")).contains(text));
}

INSTANTIATE_TEST_SUITE_P(Languages, TerrainRows, ::testing::Values("en", "ar"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, FlightLayers, ::testing::Values("en", "ar"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, FlightPanelRows, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
