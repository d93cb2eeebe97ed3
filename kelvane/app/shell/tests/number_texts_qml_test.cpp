// Every number the station draws in Arabic reads as it does in English: its minus before
// its digits, a value's unit after it, a time's hours before its minutes, in every text of
// the main flight screen (each view as the main one, every panel open with every section)
// and of every page, over the real station and the test aircraft (negative read-outs and
// coordinates, parameters at and past their limits). Read off the layouts the window's
// texts were drawn with (number_texts.h). Any QML or Qt warning fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QQuickItem>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/maintenance/parameter_editor_state.h"
#include "testkit/aircraft/test_aircraft_answers.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/number_texts.h"
#include "zelkora/types/manet/gimbal_camera_status_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

namespace {

using namespace std::chrono_literals;

void collect(QQuickItem* root, const QString& prefix, std::vector<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName().startsWith(prefix)) out.push_back(root);
  for (QQuickItem* child : root->childItems()) collect(child, prefix, out);
}

// The visible fields under root that take a number (its keyboard the digits' or the
// number's).
void collectNumberFields(QQuickItem* root, std::vector<QQuickItem*>& out) {
  if (!root || !root->isVisible()) return;
  if (root->inherits("QQuickTextInput") &&
      (root->property("inputMethodHints").toInt() & (Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly)))
    out.push_back(root);
  for (QQuickItem* child : root->childItems()) collectNumberFields(child, out);
}

class NumbersInArabic : public ::testing::Test {
 protected:
  void SetUp() override {
    using T = ParameterValueType;
    auto f64 = testAircraftNumberBytes<double>;
    commands.parameters.emplace_back("EDGE_INF", T::float64, f64(-std::numeric_limits<double>::infinity()), f64(0),
                                     ParameterSpace::user);
    commands.parameters.emplace_back("EDGE_HUGE", T::float64, f64(1e300), f64(-1e300), ParameterSpace::user);
    fs = std::make_unique<FlightStation>(FlightStationOptions().inLanguage("ar"));
    const Status started = fs->start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    fs->peer->setRequestHandler([this](const MessageInfo& request) { return answerStationRequest(request, commands); });
  }

  // Read-outs below zero: falling, below its home's height, a discharging battery in the
  // frost, south and west of the meridians; its home far enough for the map to label.
  void sendTelemetry() {
    VehiclePosition p;
    p.lat = -338688000;
    p.lon = -706482000;
    p.alt_el = -41000;
    p.alt_gnd = -2500;
    p.vel_ned = {-4000, -2500, 1260};
    p.att_q_ned = {32767, 0, 0, -114};
    p.home_lla.lat = -338488000;  // 2.2 km: the map labels the distance
    p.home_lla.lon = -706482000;
    VehicleStatus s;
    s.bat_v = 16420;
    s.bat_level = 100;
    s.bat_c = -310;
    s.bat_temp = -1250;
    s.gnss_sats = 7;
    s.gnss_pos_acc = 16;
    s.current_mode = 3;
    s.motors_throttle = {47, 49, 48, 50};
    fs->sendFromAircraft(QuelmoProtocolMessage::of(VehiclePosition::messageId, p));
    fs->sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s));
    fs->sendFromAircraft(QuelmoProtocolMessage::of(GimbalCameraStatus::messageId, commands.gimbal.status()));
  }

  void frames() {
    for (int i = 0; i < 3; ++i) {
      fs->window->window()->update();
      QTest::qWait(15);
    }
  }

  // The numbers under root (at least atLeast of them, so that the screen is the one
  // meant) all drawn as written.
  void expectAsWritten(QQuickItem* root, const std::string& where, size_t atLeast) {
    frames();
    const std::vector<DrawnNumber> numbers = drawnNumbers(root);
    EXPECT_GE(numbers.size(), atLeast) << where;
    const QStringList faults = numbersNotDrawnAsWritten(root);
    EXPECT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(u'\n').toStdString();
  }

  TestAircraftCommands commands;
  std::unique_ptr<FlightStation> fs;
};

TEST_F(NumbersInArabic, EveryNumberOfTheFlightScreenAndOfEveryPageReadsAsWritten) {
  ASSERT_EQ(QGuiApplication::inputMethod()->inputDirection(), Qt::RightToLeft) << "not as on an Arabic system";
  FlightScreen& flight = fs->flight();
  sendTelemetry();
  ASSERT_TRUE(fs->advanceUntil([&] { return textOfItem(fs->screen, "curValue").contains(QLatin1String("3.1")); }, 10000ms))
      << textOfItem(fs->screen, "curValue").toStdString();

  for (bool videoIsMain : {true, false}) {
    if ((flight.mainView() == FlightScreen::MainView::Video) != videoIsMain) flight.swapViews();
    spinUntil([] { return false; }, 60);
    expectAsWritten(fs->screen, videoIsMain ? "the flight screen, the video main" : "the flight screen, the map main", 8);
  }
  // The zoom factor and its sign, two texts: "×1.0" as in English.
  QQuickItem* sign = fs->item("zoomSign");
  QQuickItem* factor = fs->item("zoomFactor");
  ASSERT_TRUE(sign && factor && factor->isVisible());
  EXPECT_LE(sign->mapRectToScene(QRectF(0, 0, sign->width(), sign->height())).right(),
            factor->mapRectToScene(QRectF(0, 0, factor->width(), factor->height())).left() + 0.5)
      << "the zoom factor's sign after it";

  // The all-telemetry panel with every section open.
  flight.togglePanel(FlightScreen::Panel::AllTelemetry);
  ASSERT_TRUE(spinUntil([&] { return findByName(fs->screen, "section_SIGNAL") != nullptr; }));
  std::vector<QQuickItem*> tiles;
  collect(fs->item("allTelemetryPanelSlot"), QStringLiteral("section_"), tiles);
  ASSERT_FALSE(tiles.empty());
  for (QQuickItem* tile : tiles)
    QMetaObject::invokeMethod(tile->property("section").value<QObject*>(), "setExpanded", Q_ARG(bool, true));
  sendTelemetry();
  fs->advanceUntil([] { return false; }, 300ms);
  expectAsWritten(fs->item("allTelemetryPanelSlot"), "the all-telemetry panel", 10);
  flight.togglePanel(FlightScreen::Panel::AllTelemetry);

  for (auto panel : {FlightScreen::Panel::Terrain, FlightScreen::Panel::GeoFence}) {
    flight.togglePanel(panel);
    spinUntil([] { return false; }, 100);
    const char* slot = panel == FlightScreen::Panel::Terrain ? "terrainPanelSlot" : "geoFencePanelSlot";
    expectAsWritten(fs->item(slot), slot, 0);
    flight.togglePanel(panel);
  }

  // Every page, each in a state that shows its numbers.
  for (const char* route : {"/settings", "/config", "/flight-rules", "/controls", "/logs", "/calibration", "/registration",
                            "/ulg", "/parameters"}) {
    SCOPED_TRACE(route);
    QObject* top = fs->window->push(route);
    ASSERT_NE(top, nullptr);
    auto* page = qobject_cast<QQuickItem*>(top);
    if (std::string(route) == "/parameters") {
      // Every row of the table, the list scrolled to each in turn.
      ASSERT_TRUE(fs->advanceUntil([&] { return findByName(page, "rowValueText") != nullptr; }, 10000ms));
      auto* list = qobject_cast<QQuickItem*>(findByName(page, "parameterList"));
      ASSERT_NE(list, nullptr);
      for (qreal y = 0; y <= list->property("contentHeight").toReal(); y += list->height() / 2) {
        list->setProperty("contentY", y);
        expectAsWritten(page, std::string(route) + " scrolled to " + std::to_string(int(y)), 6);
      }
      // A negative value in its editor, which lays out a text without letters in the
      // input method's direction.
      list->setProperty("contentY", 0);
      auto* editor = qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
      ASSERT_NE(editor, nullptr);
      editor->startEdit(QStringLiteral("TEST_INT_MIN"));
      ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
      expectAsWritten(qobject_cast<QQuickItem*>(findByName(page, "valueEditor")), "the value's editor", 1);
      editor->cancelEdit();
    } else {
      const bool numbered = std::string(route) == "/config" || std::string(route) == "/flight-rules";
      expectAsWritten(page, route, numbered ? 3 : 0);
      // A signed decimal as the pilot types it in each of its number fields.
      std::vector<QQuickItem*> fields;
      collectNumberFields(page, fields);
      for (QQuickItem* field : fields) {
        field->setProperty("text", QStringLiteral("-12.5"));
        expectAsWritten(field, std::string(route) + " " + field->objectName().toStdString() + " typed", 1);
      }
    }
    ASSERT_TRUE(fs->window->pop());
  }
}

}  // namespace
