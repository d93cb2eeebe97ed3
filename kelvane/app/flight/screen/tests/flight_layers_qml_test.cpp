// The flight screen's layers as a pilot meets them in English and in Arabic: each layer
// at its place by the window's left or right edge (the layers never mirror), the inset's
// tap area uncovered, each button taking the press at its centre, an open panel covering
// what lies under it. Over the real station without an aircraft, with the on-screen
// sticks on; any QML or Qt warning fails the test. The panels' own rows and drawing are
// flight_panels_qml_test.cpp's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRawFont>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/tests/flight_layers_fixture.h"
#include "kelvane/app/flight/telemetry/rules/compass_rules.h"
#include "kelvane/app/flight/telemetry/state/compass_state.h"
#include "testkit/station/number_texts.h"

namespace flight_layers {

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

std::string rectText(const QRectF& r) {
  return QString("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// No layer that the pilot reads or presses lies over another (the panels cover what is
// under them, see below), nor the open panel named, where given. The notifications by
// their parts: the list or the banner may stand apart from the toggle, over nothing.
void expectNoLayerOverAnother(FlightStation& fs, const char* panel = nullptr) {
  std::vector<std::pair<const char*, QRectF>> layersShown;
  if (panel) layersShown.emplace_back(panel, sceneRect(fs.item(panel)));
  for (const Place& p : screenPlaces()) {
    if (qstrcmp(p.name, "notificationsSlot") == 0) {
      for (const char* part : {"notificationList", "peekBanner", "notificationsToggle"})
        if (shown(fs.item(part))) layersShown.emplace_back(part, sceneRect(fs.item(part)));
    } else if (shown(fs.item(p.name)) && !QByteArray(p.name).contains("Panel")) {
      layersShown.emplace_back(p.name, sceneRect(fs.item(p.name)));
    }
  }
  for (size_t i = 0; i < layersShown.size(); ++i)
    for (size_t j = i + 1; j < layersShown.size(); ++j)
      EXPECT_FALSE(overlap(layersShown[i].second, layersShown[j].second))
          << layersShown[i].first << " " << rectText(layersShown[i].second) << " and " << layersShown[j].first << " "
          << rectText(layersShown[j].second);
}

// Where the camera buttons stand beside an open side panel that reaches over their place
// by the rule: 12 px to its left at their own height while that is in the window's right
// third; else 12 px under it at the right edge where they fit 8 px above the telemetry
// box; else beside it all the same.
QRectF cameraPlaceBeside(FlightStation& fs, const QRectF& panel, QRectF place) {
  if (panel.top() >= place.bottom() || panel.bottom() <= place.top()) return place;
  const double windowWidth = fs.window->window()->width();
  if (panel.left() - 12 - place.width() < windowWidth * 2 / 3 &&
      panel.bottom() + 12 + place.height() <= sceneRect(fs.item("telemetryBoxSlot")).top() - 8 + 0.5)
    place.moveTop(panel.bottom() + 12);
  else
    place.moveRight(panel.left() - 12);
  return place;
}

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
      // The camera buttons stand clear of a shown panel that reaches over their place.
      if (qstrcmp(p.name, "cameraButtonsSlot") == 0)
        for (const char* shownPanel : c.panelsShown) expected = cameraPlaceBeside(fs, sceneRect(fs.item(shownPanel)), expected);
      EXPECT_NEAR(at.x(), expected.x(), 0.5) << p.name;
      EXPECT_NEAR(at.y(), expected.y(), 0.5) << p.name;
      if (std::find_if(c.panelsShown.begin(), c.panelsShown.end(), [&](const char* n) { return qstrcmp(n, p.name) == 0; }) !=
          c.panelsShown.end())
        panels.push_back(at);
    }
    EXPECT_EQ(panels.size(), c.panelsShown.size());
    EXPECT_GE(placed, c.videoIsMain ? 9 : 12);
    expectNoLayerOverAnother(fs);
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

// An open panel hides what lies under it: where it lies over the camera buttons (and the
// main view under them) its picture is the same with those layers hidden, and a press
// there goes to the panel. A polygon of many points makes the fence editor long enough.
// An open side panel reaching down over the camera buttons' place: nothing of the layers
// under it shows through and a press there is the panel's, and the camera buttons stand
// clear of it (under it, or beside it), each taking the press at its centre.
TEST_P(FlightLayers, AnOpenPanelCoversTheLayersUnderItAndTheCameraButtonsStandClearOfIt) {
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
    const QRectF place = cameraPlaceBeside(fs, sceneRect(box), rulePlace);
    EXPECT_NEAR(sceneRect(camera).top(), place.top(), 0.5);
    EXPECT_NEAR(sceneRect(camera).right(), place.right(), 0.5);
    for (QQuickItem* b : buttons) {
      EXPECT_FALSE(overlap(sceneRect(b), sceneRect(box))) << b->objectName().toStdString();
      EXPECT_TRUE(within(pressGrabber(sceneRect(b).center()), b)) << b->objectName().toStdString();
    }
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

// The telemetry box's own layer lies on whole pixels at every window size, so that the
// software scene graph draws its picture 1:1 over each new picture of the video (a layer
// at a fractional place or size goes through the painter's scaled drawing every frame):
// within half a pixel of W / 3.25 wide, its right and bottom edges 8 px in from the
// window's, and the right stick 8 px left of it.
TEST_P(FlightLayers, TheTelemetryBoxLayerLiesOnWholePixelsAtEveryWindowSize) {
  auto layerEnabled = [](QQuickItem* item) {
    QObject* layer = item->property("layer").value<QObject*>();
    return layer && layer->property("enabled").toBool();
  };
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  for (const QSize size : {QSize(1280, 800), QSize(1000, 700), QSize(800, 600)}) {
    SCOPED_TRACE(QString("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    window()->resize(size);
    settle();
    ASSERT_EQ(window()->size(), size);
    std::vector<QQuickItem*> items, layered;
    collect(fs.item("telemetryBoxSlot"), QString(), items);
    std::copy_if(items.begin(), items.end(), std::back_inserter(layered), layerEnabled);
    ASSERT_EQ(layered.size(), 1u) << "the box is drawn in one layer of its own";
    const QRectF box = sceneRect(layered.front());
    EXPECT_TRUE(whole(box.x()) && whole(box.y()) && whole(box.width()) && whole(box.height()))
        << box.x() << ", " << box.y() << ", " << box.width() << " x " << box.height();
    EXPECT_NEAR(box.width(), size.width() / 3.25, 0.5);
    EXPECT_DOUBLE_EQ(box.right(), size.width() - 8.0);
    EXPECT_DOUBLE_EQ(box.bottom(), size.height() - 8.0);
    const QRectF slot = sceneRect(fs.item("telemetryBoxSlot"));
    EXPECT_EQ(slot, box) << "the layers placed from the box read its slot";
    QQuickItem* stick = fs.item("rightStickSlot");
    ASSERT_TRUE(shown(stick));
    EXPECT_DOUBLE_EQ(sceneRect(stick).right(), box.left() - 8);
  }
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

// The telemetry box's labels in the station's face, their Arabic letters joined as it
// shapes them (a monospaced face draws them apart, each in a Latin letter's cell); its
// read-outs, the values and their units, in the monospaced face in either language.
TEST_P(FlightLayers, TheTelemetryBoxLabelsReadInTheStationsFaceAndItsReadOutsAreMonospaced) {
  settle();
  const QString monospaced = QFontInfo(QFont(QStringLiteral("monospace"))).family();
  const QStringList stationFaces = QGuiApplication::font().families();
  auto faces = [](QQuickItem* text) {
    QStringList out;
    for (const QGlyphRun& run : drawnGlyphRuns(text)) out << run.rawFont().familyName();
    out.removeDuplicates();
    return out;
  };
  for (const char* name : {"spd", "vspd", "bat", "alt", "btmp", "cur"}) {
    SCOPED_TRACE(name);
    QQuickItem* label = fs.item(QByteArray(name) + "Label");
    ASSERT_TRUE(shown(label));
    const QStringList labelFaces = faces(label);
    ASSERT_FALSE(labelFaces.isEmpty());
    for (const QString& face : labelFaces) EXPECT_TRUE(stationFaces.contains(face)) << face.toStdString();
    EXPECT_EQ(arabicLettersDrawnApart(label), 0) << label->property("text").toString().toStdString();
    for (const char* part : {"Value", "Unit"}) {
      QQuickItem* readOut = fs.item(QByteArray(name) + part);
      ASSERT_NE(readOut, nullptr) << part;
      if (readOut->property("text").toString().trimmed().isEmpty()) continue;
      EXPECT_EQ(faces(readOut), QStringList{monospaced}) << part;
    }
  }
}

// On a fresh station the banner that its interface is no longer available runs along the
// top edge: the heading strip stands 8 px under it, clear of it as the other layers are
// of the strip, and back 8 px under the top edge once the banner goes.
void expectTheStripClearOfTheLostBanner(FlightStation& fs, const std::function<void(const QString&)>& configureInterface) {
  configureInterface(QStringLiteral("192.168.168.5"));
  ASSERT_TRUE(spinUntil([&] { return shown(fs.item("interfaceLostBanner")); }));
  spinUntil([] { return false; }, 60);
  const QRectF banner = sceneRect(fs.item("interfaceLostBanner"));
  const QRectF strip = sceneRect(fs.item("headingStripSlot"));
  EXPECT_FALSE(overlap(banner, strip)) << rectText(banner) << " and " << rectText(strip);
  EXPECT_NEAR(strip.top(), banner.bottom() + 8, 0.5);
  expectNoLayerOverAnother(fs);
  configureInterface(QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(spinUntil([&] { return !shown(fs.item("interfaceLostBanner")); }));
  spinUntil([] { return false; }, 60);
  EXPECT_NEAR(sceneRect(fs.item("headingStripSlot")).top(), 8, 0.5);
}

TEST_P(FlightLayers, TheHeadingStripStandsClearOfTheInterfaceLostBanner) {
  expectTheStripClearOfTheLostBanner(fs, [this](const QString& address) { configureInterface(address); });
}

// A window narrower than the station's, where the right stick beside the telemetry box
// reaches the bottom centre: the notifications stand above the sticks there, and at the
// station's 1280 x 800 (the window made larger) at the bottom centre again. In either, with
// either view as the main one and the list shut or open, no layer lies over another and
// the notifications' toggle and both sticks each take the press at their centre. The open
// list (320 px) is wider than the room between the sticks at 1280 x 800: it stands 8 px
// above their tops there, the toggle staying where it was, under the pilot's finger.
class SmallWindowLayers : public FlightLayers {
 protected:
  SmallWindowLayers() : FlightLayers(QSize(800, 600), true) {}
  // An alert of the aircraft's (its automatic landing's countdown) shows the notifications.
  void raiseAnAlert() {
    VehicleStatus status;
    status.bat_level = 80;
    status.autoland_delay = 5;
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, status));
  }
};

TEST_P(SmallWindowLayers, TheHeadingStripStandsClearOfTheInterfaceLostBanner) {
  expectTheStripClearOfTheLostBanner(fs, [this](const QString& address) { configureInterface(address); });
}

TEST_P(SmallWindowLayers, NoneLiesOverAnotherAndTheBellAndTheSticksTakeThePress) {
  raiseAnAlert();
  ASSERT_TRUE(fs.advanceUntil([&] { return shown(fs.item("notificationsToggle")); }, Millis(10000)));
  const struct {
    QSize window;
    double notificationsBottom;  // from the window's bottom edge
  } cases[] = {{{800, 600}, 8 + 130 + 8}, {{1280, 800}, 8}};
  PilotNotificationsState* notifications = fs.flight().readouts()->notifications();
  for (const auto& c : cases) {
    window()->resize(c.window);
    for (bool videoIsMain : {true, false}) {
      for (bool expanded : {false, true}) {
        SCOPED_TRACE(QString("%1 x %2, %3, list %4").arg(c.window.width()).arg(c.window.height())
                         .arg(videoIsMain ? "video" : "map", expanded ? "open" : "shut").toStdString());
        showMainView(videoIsMain);
        if (!videoIsMain) {
          ASSERT_TRUE(spinUntil([&] { return shown(fs.item("baseMapSwitchSlot")); }));
        }
        if (notifications->expanded() != expanded) notifications->toggleExpanded();
        settle();
        ASSERT_EQ(window()->size(), c.window);
        QQuickItem* toggle = fs.item("notificationsToggle");
        ASSERT_TRUE(shown(toggle));
        const QRectF at = sceneRect(toggle);
        EXPECT_NEAR(at.bottom(), c.window.height() - c.notificationsBottom, 0.5);
        EXPECT_NEAR(at.center().x(), c.window.width() / 2.0, 0.5);
        EXPECT_NEAR(sceneRect(fs.item("notificationsSlot")).bottom(), at.bottom(), 0.5);
        if (expanded) {
          QQuickItem* list = fs.item("notificationList");
          ASSERT_TRUE(shown(list));
          const QRectF r = sceneRect(list);
          EXPECT_NEAR(r.width(), 320, 0.5);
          EXPECT_NEAR(r.center().x(), c.window.width() / 2.0, 0.5);
          // Just above the toggle, or 8 px above the top of a layer beside the toggle that
          // it would reach over.
          std::vector<double> rests{at.top() - 4};
          for (const char* name : {"leftStickSlot", "rightStickSlot", "baseMapSwitchSlot", "telemetryBoxSlot"})
            if (shown(fs.item(name))) rests.push_back(sceneRect(fs.item(name)).top() - 8);
          EXPECT_TRUE(std::any_of(rests.begin(), rests.end(), [&](double y) { return std::abs(r.bottom() - y) < 0.5; }))
              << r.bottom() << " against the toggle's top " << at.top();
        }
        expectNoLayerOverAnother(fs);
        for (const char* name : {"notificationsToggle", "leftStick", "rightStick"}) {
          QQuickItem* item = fs.item(name);
          ASSERT_TRUE(shown(item)) << name;
          EXPECT_TRUE(within(pressGrabber(sceneRect(item).center()), item)) << name;
        }
      }
    }
  }
}

// In a short window the side panels reach the camera buttons' place sooner: the terrain
// panel showing an estimate of a selection leaves the buttons room under it, at the right
// edge, above the telemetry box; the all-telemetry panel with every section open and the
// fence editor of many points, which reach down to the box, have them beside them. Either way neither lies over the other,
// the panel lies over no other layer (it ends above the right stick, which it would reach
// over in this window), nothing lies over another layer, and each camera button and the
// panel's own buttons take the press at their centre.
class SmallWindowPanels : public FlightLayers {
 protected:
  SmallWindowPanels() : FlightLayers(QSize(800, 600)) {}
};

TEST_P(SmallWindowPanels, TheCameraButtonsStandClearOfAnOpenPanel) {
  const double w = 800, h = 600;
  struct Case {
    const char* name;
    bool videoIsMain;
    FlightScreen::Panel panel;
    const char* box;
    bool under;  // else beside
  };
  const Case cases[] = {
      {"terrain, estimate", false, FlightScreen::Panel::Terrain, "terrainPanelSlot", true},
      {"all telemetry, every section", true, FlightScreen::Panel::AllTelemetry, "allTelemetryPanelSlot", false},
      {"fence editor, twelve points", false, FlightScreen::Panel::GeoFence, "geoFencePanel", false},
  };
  std::vector<LatLng> points;
  for (int i = 0; i < 12; ++i) points.push_back({47.0 + 0.001 * std::cos(i * 0.52), 8.0 + 0.001 * std::sin(i * 0.52)});
  std::vector<GeoFence> fences;
  fences.emplace_back(0, 0, "twelve corners", ZoneType::allowed, GeoFencePolygon(points), 0.4);
  ASSERT_TRUE(spinTask(storeFences(fs.station->map()->geoFences.list(), std::move(fences))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    showMainView(c.videoIsMain);
    openOnly(c.panel);
    std::vector<const char*> panelButtons;
    if (c.panel == FlightScreen::Panel::Terrain) {
      fs.station->map()->terrain.selection().setBounds(47.38, 8.52, 47.42, 8.58);
      ASSERT_TRUE(spinUntil([&] { return shown(fs.item("terrainDownload")); }));
      panelButtons = {"terrainDownload", "terrainSelectionCancel", "terrainClose"};
    } else if (c.panel == FlightScreen::Panel::AllTelemetry) {
      ASSERT_NO_FATAL_FAILURE(openEverySection());
    } else {
      ASSERT_TRUE(spinUntil([&] { return shown(fs.item("geoFenceRow0")); }));
      QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(fs.item("geoFenceRow0")).center().toPoint());
      ASSERT_TRUE(spinUntil([&] { return shown(fs.item("geoFencePoint11")); }));
    }
    settle();
    QQuickItem* camera = fs.item("cameraButtonsSlot");
    ASSERT_TRUE(shown(camera) && shown(fs.item(c.box)));
    const QRectF box = sceneRect(fs.item(c.box)), at = sceneRect(camera);
    const QRectF rulePlace(w - 12 - at.width(), h / 2 - 120, at.width(), at.height());
    ASSERT_GT(box.bottom(), rulePlace.top()) << "the panel does not reach the buttons' place";
    if (c.under) {
      EXPECT_NEAR(at.right(), w - 12, 0.5);
      EXPECT_NEAR(at.top(), box.bottom() + 12, 0.5);
      EXPECT_LE(at.bottom(), sceneRect(fs.item("telemetryBoxSlot")).top() - 8 + 0.5);
    } else {
      EXPECT_NEAR(at.top(), rulePlace.top(), 0.5);
      EXPECT_NEAR(at.right(), box.left() - 12, 0.5);
    }
    expectNoLayerOverAnother(fs, c.box);
    std::vector<QQuickItem*> buttons;
    collect(camera, QStringLiteral("camModeButton"), buttons);
    collect(camera, QStringLiteral("shutterButton"), buttons);
    for (const char* name : panelButtons) buttons.push_back(fs.item(name));
    ASSERT_EQ(buttons.size(), 2 + panelButtons.size());
    for (QQuickItem* b : buttons) {
      ASSERT_TRUE(shown(b));
      EXPECT_TRUE(within(pressGrabber(sceneRect(b).center()), b)) << b->objectName().toStdString();
    }
    if (!qEnvironmentVariableIsEmpty("KELVANE_SMALL_PANELS_PICTURES")) {
      EXPECT_TRUE(fs.grab().save(qEnvironmentVariable("KELVANE_SMALL_PANELS_PICTURES") +
                                 QString("/small-%1-%2.png").arg(where()).arg(int(c.panel))));
    }
    if (c.panel == FlightScreen::Panel::Terrain) fs.station->map()->terrain.selection().clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, SmallWindowPanels, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, SmallWindowLayers, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Languages, FlightLayers, ::testing::Values("en", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace flight_layers

