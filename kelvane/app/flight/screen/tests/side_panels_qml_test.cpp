// The side panels at their fullest in the station's window and in a short one, in English
// and in Arabic: the all-telemetry panel with every section open, and the fence editor
// of a fence of many points. An open panel ends above the telemetry box, whose pixels
// (its read-outs and warning badges) stay as they were with the panel closed, and its
// list scrolls within the room left. Over the real station without an aircraft; any QML
// or Qt warning fails the test.
#include <gtest/gtest.h>

#include <cmath>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/map/panels/map_panels.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"

using namespace smtest;

// Named, so that its helpers stand apart from those of the other files built with it.
namespace side_panels {
namespace {

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
bool shown(const QQuickItem* item) { return item && item->isVisible() && item->width() > 0 && item->height() > 0; }
void collect(QQuickItem* root, const QString& prefix, std::vector<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName().startsWith(prefix)) out.push_back(root);
  for (QQuickItem* child : root->childItems()) collect(child, prefix, out);
}
Task<> storeFence(GeoFenceListNotifier& list, GeoFence fence) { co_await list.add(std::move(fence)); }

struct Window {
  const char* language;
  QSize size;
};

class SidePanels : public ::testing::TestWithParam<Window> {
 protected:
  SidePanels() : fs(options()) {}
  static FlightStationOptions options() {
    FlightStationOptions o = FlightStationOptions::withoutAircraft().inLanguage(GetParam().language);
    o.windowSize = GetParam().size;
    return o;
  }
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
  }
  void settle() { spinUntil([] { return false; }, 60); }
  // The telemetry box over the plain screen (the main view hidden: what shows through the
  // box's translucent fill does not count).
  QImage boxPicture() {
    fs.item("mainView")->setVisible(false);
    settle();
    return fs.grab().copy(sceneRect(fs.item("telemetryBoxSlot")).toAlignedRect());
  }

  FlightStation fs;
};

TEST_P(SidePanels, AnOpenPanelEndsAboveTheTelemetryBoxAndScrollsWithinTheRoomLeft) {
  std::vector<LatLng> points;
  for (int i = 0; i < 12; ++i) points.push_back({47.0 + 0.001 * std::cos(i * 0.52), 8.0 + 0.001 * std::sin(i * 0.52)});
  ASSERT_TRUE(spinTask(storeFence(fs.station->map()->geoFences.list(),
                                  GeoFence(0, 0, "twelve corners", ZoneType::allowed, GeoFencePolygon(points), 0.4))));
  struct Case {
    const char* name;
    bool videoIsMain;
    FlightScreen::Panel panel;
    const char* box;
    const char* scrolling;  // the part that scrolls when the panel is at its tallest
  };
  const Case cases[] = {
      {"all telemetry, every section open", true, FlightScreen::Panel::AllTelemetry, "allTelemetryPanelSlot",
       "telemetrySections"},
      {"fence editor, twelve points", false, FlightScreen::Panel::GeoFence, "geoFencePanel", "geoFenceEditor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((fs.flight().mainView() == FlightScreen::MainView::Video) != c.videoIsMain) fs.flight().swapViews();
    const QImage closed = boxPicture();
    fs.flight().togglePanel(c.panel);
    if (c.panel == FlightScreen::Panel::AllTelemetry) {
      ASSERT_TRUE(spinUntil([&] { return findByName(fs.screen, "section_SIGNAL") != nullptr; }));
      std::vector<QQuickItem*> tiles;
      collect(fs.item("allTelemetryPanelSlot"), QStringLiteral("section_"), tiles);
      for (QQuickItem* tile : tiles)
        QMetaObject::invokeMethod(tile->property("section").value<QObject*>(), "setExpanded", Q_ARG(bool, true));
    } else {
      ASSERT_TRUE(spinUntil([&] { return shown(fs.item("geoFenceRow0")); }));
      QTest::mouseClick(fs.window->window(), Qt::LeftButton, {}, sceneRect(fs.item("geoFenceRow0")).center().toPoint());
      ASSERT_TRUE(spinUntil([&] { return shown(fs.item("geoFencePoint11")); }));
    }
    QQuickItem* box = fs.item(c.box);
    QQuickItem* scrolling = fs.item(c.scrolling);
    ASSERT_TRUE(shown(box) && shown(scrolling));
    (void)spinUntil([&] { return scrolling->property("contentHeight").toReal() > scrolling->height() + 100; }, 3000);
    const QImage open = boxPicture();
    EXPECT_LE(sceneRect(box).bottom(), sceneRect(fs.item("telemetryBoxSlot")).top() - 8 + 0.5);
    EXPECT_TRUE(open == closed) << "the panel lies over the telemetry box";
    // Its list holds more than it shows, and scrolls to show the rest.
    EXPECT_GT(scrolling->property("contentHeight").toReal(), scrolling->height());
    EXPECT_TRUE(scrolling->property("interactive").toBool());
    fs.flight().togglePanel(c.panel);
    fs.item("mainView")->setVisible(true);
    settle();
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, SidePanels,
                         ::testing::Values(Window{"en", {1280, 800}}, Window{"en", {800, 600}},
                                           Window{"ar", {800, 600}}),
                         [](const auto& info) {
                           return std::string(info.param.language) + "_" + std::to_string(info.param.size.height());
                         });

}  // namespace
}  // namespace side_panels
