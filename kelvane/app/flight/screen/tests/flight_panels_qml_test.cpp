// The flight screen's side panels as a pilot reads them in English, Spanish and Arabic:
// the parts of their rows apart in both reading orders, none cut short or out of its row,
// their lists clipped below their titles and keeping their input from the map, their
// arrows and spinners drawn in the accent blue. Over the real station without an
// aircraft; any QML or Qt warning fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/tests/flight_layers_fixture.h"
#include "kelvane/app/flight/screen/tests/stored_terrain_sector.h"
#include "kelvane/map_view/map_canvas.h"

namespace flight_layers {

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

// The panels' rows, in the three languages.
class FlightPanelRows : public FlightLayers {};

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

// With a sector stored before the start: its row shows the sector's bounds whole.
class TerrainRows : public FlightLayers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(storeTerrainSectorBeforeStart(fs, 47.3870, 47.4070, 8.5350, 8.5550));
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

INSTANTIATE_TEST_SUITE_P(Languages, FlightPanelRows, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace flight_layers
