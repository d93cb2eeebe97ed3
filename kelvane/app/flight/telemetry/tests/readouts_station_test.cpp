// The read-outs over the real station: the aircraft's peer sends telemetry on 127.0.0.1
// and the test reads what the flight screen renders (fake clock; any QML or Qt warning
// fails the test).
#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "testkit/http/event_loop_wait.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/window_picture.h"

using namespace smtest;
using namespace std::chrono_literals;

namespace {

// The items under root with this object name, in tree order.
void collect(QQuickItem* root, const QString& name, std::vector<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName() == name) out.push_back(root);
  for (QQuickItem* child : root->childItems()) collect(child, name, out);
}

std::vector<QString> textsOf(QQuickItem* root, const char* name) {
  std::vector<QQuickItem*> items;
  collect(root, QString::fromLatin1(name), items);
  std::vector<QString> texts;
  for (QQuickItem* item : items)
    if (item->isVisible()) texts.push_back(item->property("text").toString());
  return texts;
}

VehiclePosition positionMessage(int32_t northMmS, int32_t downMmS, int32_t altGndMm) {
  VehiclePosition p;
  p.lat = 473977000;
  p.lon = 85456000;
  p.alt_el = 500000;
  p.alt_gnd = altGndMm;
  p.vel_ned = {northMmS, 0, downMmS};
  p.att_q_ned = {32767, 0, 0, 0};
  p.home_lla.lat = 473967000;
  p.home_lla.lon = 85456000;
  return p;
}

VehicleStatus statusMessage(uint8_t level) {
  VehicleStatus s;
  s.bat_v = 16420;
  s.bat_c = 1234;
  s.bat_v_min = 4050;
  s.bat_temp = 3125;
  s.bat_level = level;
  s.gnss_fix = GnssSolutionType::rtk_fix;
  s.gnss_sats = 21;
  s.gnss_pos_acc = 16;
  s.current_mode = 3;
  s.autoland_delay = 255;
  s.motors_throttle = {47, 49, 48, 50};
  return s;
}

class ReadoutsOverTheStation : public ::testing::Test {
 protected:
  void start(FlightStationOptions options = {}) {
    fs = std::make_unique<FlightStation>(std::move(options));
    const Status started = fs->start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
  }
  void send(const VehiclePosition& p) { fs->sendFromAircraft(QuelmoProtocolMessage::of(VehiclePosition::messageId, p)); }
  void send(const VehicleStatus& s) { fs->sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, s)); }
  void send(const TelemetryStats& t) { fs->sendFromAircraft(QuelmoProtocolMessage::of(TelemetryStats::messageId, t)); }
  QString text(const char* name) const { return textOfItem(fs->screen, name); }
  bool until(const std::function<bool()>& done, Millis limit = 10000ms) { return fs->advanceUntil(done, limit); }
  QQuickItem* section(const char* title) const {
    return qobject_cast<QQuickItem*>(findByName(fs->screen, (std::string("section_") + title).c_str()));
  }
  void openPanel() {
    QQuickItem* toggle = fs->item("allTelemetryToggle");
    ASSERT_NE(toggle, nullptr);
    const QPointF centre = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
    QTest::mouseClick(fs->window->window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(spinUntil([&] { return section("SIGNAL") != nullptr; }, 5000));
  }
  void expand(const char* title) {
    QQuickItem* tile = section(title);
    ASSERT_NE(tile, nullptr) << title;
    QQuickItem* header = qobject_cast<QQuickItem*>(findByName(tile, "sectionHeader"));
    ASSERT_NE(header, nullptr);
    const QPointF centre = header->mapToScene(QPointF(header->width() / 2, header->height() / 2));
    QTest::mouseClick(fs->window->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // The aircraft is heard at 76 %, then says it lands by itself in 5 s: the alert peeks.
  void showAutoLandingAlert() {
    send(positionMessage(0, 0, 5000));
    send(statusMessage(76));
    ASSERT_TRUE(until([&] { return text("batValue") == "   76"; }));
    VehicleStatus landing = statusMessage(76);
    landing.autoland_delay = 5;
    send(landing);
    ASSERT_TRUE(until([&] { return text("peekText") == "Auto landing in 5 s"; }));
  }

  std::unique_ptr<FlightStation> fs;
};

TEST_F(ReadoutsOverTheStation, TelemetryShowsInTheBoxAndThePanelAndDashesWhenThePeerGoesSilent) {
  start();
  EXPECT_EQ(text("spdValue"), "   --");
  EXPECT_EQ(text("altLabel"), "ALT()");
  send(positionMessage(12500, 1260, 12340));
  send(statusMessage(76));
  ASSERT_TRUE(until([&] { return text("batValue") == "   76"; }));
  ASSERT_TRUE(until([&] { return text("spdValue") == " 45.0"; }));
  EXPECT_EQ(text("vspdValue"), " -1.3");
  EXPECT_EQ(text("altLabel"), "ALT(GND RNG)");
  EXPECT_EQ(text("altValue"), " 12.3");
  EXPECT_EQ(text("btmpValue"), " 31.3");
  EXPECT_EQ(text("curValue"), " 12.3");
  // The heading indicator: a green triangle under the tape's centre (heading 0).
  QQuickItem* tape = fs->item("headingTape");
  ASSERT_NE(tape, nullptr);
  const double b = tape->property("scaleB").toDouble();
  const double tapeHeight = tape->property("tapeHeight").toDouble();
  const QPointF inside = tape->mapToScene(QPointF(tape->width() / 2, 0.58 * tapeHeight + 7 * b));
  ASSERT_TRUE(spinUntil([&] { return fs->grab().pixel(inside.toPoint()) == qRgb(0, 255, 0); }, 3000));

  openPanel();
  ASSERT_TRUE(spinUntil([&] { return textsOf(section("BATTERY"), "rowValue").size() == 7; }, 5000));
  EXPECT_EQ(textsOf(section("BATTERY"), "rowValue"),
            (std::vector<QString>{"76 %", "16.42 V", "4.05 V", "12.34 A", "0 mAh", "31.3 °C", "0.0 °C"}));
  EXPECT_EQ(textsOf(section("GNSS"), "rowValue"),
            (std::vector<QString>{"rtk_fix", "21", "none", "2 cm", "0 s"}));
  EXPECT_TRUE(textsOf(section("MOTORS"), "rowValue").empty());  // collapsed: no rows
  expand("MOTORS");
  ASSERT_TRUE(spinUntil([&] { return textsOf(section("MOTORS"), "rowValue").size() == 5; }, 5000));
  EXPECT_EQ(textsOf(section("MOTORS"), "rowLabel"),
            (std::vector<QString>{"Throttle", "Motor 1", "Motor 2", "Motor 3", "Motor 4"}));

  // Silent past the online time-out (2 to 3 s): every value of the box reads "--".
  ASSERT_TRUE(until([&] { return text("batValue") == "   --"; }, 4000ms));
  EXPECT_EQ(text("spdValue"), "   --");
  EXPECT_EQ(text("altValue"), "   --");
  const QByteArray savePath = qgetenv("KELVANE_READOUTS_SCREENSHOT");
  if (!savePath.isEmpty()) {
    // Armed in flight, with a zoomed camera and an automatic landing under way.
    VehicleStatus armed = statusMessage(76);
    armed.flags.set(0);
    armed.autoland_delay = 12;
    GimbalCameraStatus gimbal;
    gimbal.zoom = 250;
    send(positionMessage(12500, 1260, 12340));
    send(armed);
    fs->sendFromAircraft(QuelmoProtocolMessage::of(GimbalCameraStatus::messageId, gimbal));
    ASSERT_TRUE(until([&] { return text("batValue") == "   76" && text("zoomFactor") == "2.5"; }));
    spinUntil([] { return false; }, 400);  // the sections' 200 ms height animation
    EXPECT_TRUE(fs->grab().save(QString::fromLocal8Bit(savePath)));
  }
}

TEST_F(ReadoutsOverTheStation, BadgesFollowTheBatteryAndTheLinkAndAnAlertPeeks) {
  // Before the aircraft's first status (the test aircraft introduces itself with one, as
  // empty as its battery) the badge is grey at half opacity.
  double opacityBeforeAnyStatus = 0;
  FlightStationOptions options;
  options.loaded = [&](LoadedWindow& w) {
    if (QObject* badge = findByName(w.topPage(), "warningBadge_BAT"))
      opacityBeforeAnyStatus = badge->property("opacity").toDouble();
  };
  start(std::move(options));
  EXPECT_DOUBLE_EQ(opacityBeforeAnyStatus, 0.5);
  QObject* bat = findByName(fs->screen, "warningBadge_BAT");
  QObject* com = findByName(fs->screen, "warningBadge_COM");
  ASSERT_NE(bat, nullptr);
  ASSERT_NE(com, nullptr);
  send(positionMessage(0, 0, 5000));
  send(statusMessage(40));
  ASSERT_TRUE(until([&] { return bat->property("color").value<QColor>() == QColor(0xFF, 0x9F, 0x57); }));
  send(statusMessage(20));
  ASSERT_TRUE(until([&] { return bat->property("color").value<QColor>() == QColor(0xE8, 0x53, 0x53); }));
  EXPECT_DOUBLE_EQ(bat->property("opacity").toDouble(), 1.0);

  // The aircraft reports that half of the station's packets are lost while the station
  // hears it well: COM turns red.
  // Positions at 10 Hz, and once a second the aircraft's counters of the station's packets.
  uint16_t received = 0, lost = 0;
  int step = 0;
  ASSERT_TRUE(until(
      [&] {
        send(positionMessage(0, 0, 5000));
        if (++step % 10 == 0) {
          TelemetryStats stats;
          stats.packets_received = received += 10;
          stats.packets_lost = lost += 10;
          send(stats);
        }
        return com->property("color").value<QColor>() == QColor(0xE8, 0x53, 0x53);
      },
      10000ms));

  VehicleStatus landing = statusMessage(20);
  landing.autoland_delay = 5;
  send(landing);
  ASSERT_TRUE(until([&] { return text("peekText") == "Auto landing in 5 s"; }));
  EXPECT_TRUE(itemVisible(fs->screen, "peekBanner"));
}

// The alerts' parts and the zoom read-out show nothing in the window's first frame and are
// not made for it: each is made the first time it shows.
TEST_F(ReadoutsOverTheStation, TheAlertsAndTheZoomAreMadeTheFirstTimeTheyShow) {
  const char* const parts[] = {"notificationsToggle", "peekBanner", "notificationList", "zoomFactor"};
  std::vector<std::string> madeAtLoad;
  FlightStationOptions options;
  options.loaded = [&](LoadedWindow& w) {
    for (const char* part : parts)
      if (findByName(w.topPage(), part)) madeAtLoad.emplace_back(part);
  };
  start(std::move(options));
  EXPECT_TRUE(madeAtLoad.empty()) << madeAtLoad.front() << " is made for the first frame";

  ASSERT_NO_FATAL_FAILURE(showAutoLandingAlert());
  EXPECT_TRUE(itemVisible(fs->screen, "peekBanner"));
  QQuickItem* toggle = fs->item("notificationsToggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isVisible());
  QTest::mouseClick(fs->window->window(), Qt::LeftButton, {},
                    toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
  EXPECT_TRUE(until([&] { return itemVisible(fs->screen, "notificationList"); }));
  EXPECT_FALSE(itemVisible(fs->screen, "peekBanner"));

  GimbalCameraStatus gimbal;
  gimbal.zoom = 250;
  fs->sendFromAircraft(QuelmoProtocolMessage::of(GimbalCameraStatus::messageId, gimbal));
  ASSERT_TRUE(until([&] { return text("zoomFactor") == "2.5"; }));
  EXPECT_TRUE(itemVisible(fs->screen, "zoomFactor"));
}

TEST_F(ReadoutsOverTheStation, WithoutAnAircraftThePanelWaitsAndTheVideoGateListsNoStream) {
  start(FlightStationOptions::withoutAircraft());
  EXPECT_FALSE(itemVisible(fs->screen, "notificationsToggle"));  // no alert: nothing at all
  EXPECT_FALSE(itemVisible(fs->screen, "zoomFactor"));
  openPanel();
  EXPECT_EQ(textsOf(section("SIGNAL"), "placeholder"), std::vector<QString>{QString::fromUtf8("Waiting for data…")});
  EXPECT_TRUE(textsOf(section("BATTERY"), "placeholder").empty());  // the spinner
  QQuickItem* list = qobject_cast<QQuickItem*>(findByName(fs->screen, "telemetrySections"));
  ASSERT_NE(list, nullptr);
  for (int tries = 0; tries < 20 && !section("VIDEO GATE"); ++tries) {
    list->setProperty("contentY", list->property("contentY").toDouble() + 100);
    QCoreApplication::processEvents();
  }
  expand("VIDEO GATE");
  ASSERT_TRUE(until([&] {
    return textsOf(section("VIDEO GATE"), "placeholder") == std::vector<QString>{"No active streams"};
  }));
}

// When the aircraft goes, nothing of it stays: the box and the panel show their forms
// without an aircraft, not the last figures.
TEST_F(ReadoutsOverTheStation, WhenTheAircraftGoesEveryReadoutReturnsToItsFormWithoutAnAircraft) {
  start();
  openPanel();
  // Telemetry until the link's figure shows.
  ASSERT_TRUE(until([&] {
    send(positionMessage(12500, 1260, 12340));
    send(statusMessage(76));
    return !textsOf(section("SIGNAL"), "rowValue").empty() && text("altLabel") == "ALT(GND RNG)";
  }));
  ASSERT_EQ(textsOf(section("BATTERY"), "rowValue").size(), 7u);

  // The aircraft acknowledges the erase of its keys.
  fs->peer->setRequestHandler([](const MessageInfo&) -> std::optional<QuelmoProtocolMessage> {
    return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
  });
  std::optional<Status> gone;
  auto unregister = [&]() -> Task<> {
    gone = co_await fs->station->services().unregister(NodeAddress(FlightStation::kAircraft));
  };
  auto running = unregister();
  ASSERT_TRUE(until([&] { return gone.has_value() && fs->activeDrone() == nullptr; }));
  ASSERT_TRUE(gone->ok());
  QCoreApplication::processEvents();
  EXPECT_EQ(textsOf(section("SIGNAL"), "placeholder"), std::vector<QString>{QString::fromUtf8("Waiting for data…")});
  EXPECT_TRUE(textsOf(section("SIGNAL"), "rowValue").empty());
  EXPECT_TRUE(textsOf(section("BATTERY"), "rowValue").empty());  // the spinner again
  EXPECT_TRUE(textsOf(section("GNSS"), "rowValue").empty());
  EXPECT_EQ(text("altLabel"), "ALT()");
  EXPECT_EQ(text("batValue"), "   --");
  EXPECT_EQ(text("spdValue"), "   --");
}

TEST_F(ReadoutsOverTheStation, ArabicLaysThePanelOutRightToLeftWithLatinDigits) {
  FlightStationOptions options;
  options.languageCode = QStringLiteral("ar");
  start(std::move(options));
  send(positionMessage(0, 0, 5000));
  send(statusMessage(76));
  openPanel();
  ASSERT_TRUE(spinUntil([&] { return textsOf(section("BATTERY"), "rowValue").size() == 7; }, 5000));
  std::vector<QQuickItem*> labels, values;
  collect(section("BATTERY"), QStringLiteral("rowLabel"), labels);
  collect(section("BATTERY"), QStringLiteral("rowValue"), values);
  ASSERT_FALSE(labels.empty());
  ASSERT_FALSE(values.empty());
  // The label sits at the right, the value at the left.
  EXPECT_GT(labels[0]->mapToScene(QPointF()).x(), values[0]->mapToScene(QPointF()).x());
  EXPECT_EQ(values[0]->property("text").toString(), "76 %");
  EXPECT_EQ(text("batValue"), "   76");
}


// The alert banner: its box at 92 % opacity over what lies beneath, its text opaque; and
// the alert list belongs to its widget: open when the pilot leaves the flight screen,
// it is closed on the flight screen built anew on the way back.
TEST_F(ReadoutsOverTheStation, TheBannerTextIsOpaqueAndTheListStartsClosedOnTheScreenBuiltAnew) {
  start();
  ASSERT_NO_FATAL_FAILURE(showAutoLandingAlert());
  auto* banner = qobject_cast<QQuickItem*>(findByName(fs->screen, "peekBanner"));
  auto* peek = qobject_cast<QQuickItem*>(findByName(fs->screen, "peekText"));
  ASSERT_TRUE(banner && peek);
  const QImage shot = fs->grab();
  // The brightest pixel of the white text is white itself, not white faded into the red.
  const QRect glyphs = paintedTextRect(peek).toAlignedRect();
  int whitest = 0;
  for (int y = glyphs.top(); y <= glyphs.bottom(); ++y)
    for (int x = glyphs.left(); x <= glyphs.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      whitest = std::max(whitest, std::min({c.red(), c.green(), c.blue()}));
    }
  EXPECT_GE(whitest, 250);
  // The box, beside the text: the level's red 0xE85353 at 92 % over the dark screen.
  const QPoint boxAt = banner->mapToScene(QPointF(4, banner->height() / 2)).toPoint();
  const QColor box = shot.pixelColor(boxAt);
  EXPECT_NEAR(box.red(), 0.92 * 0xE8, 12);
  EXPECT_LT(box.red(), 0xE8 - 8);

  QQuickItem* toggle = fs->item("notificationsToggle");
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(fs->window->window(), Qt::LeftButton, {},
                    toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
  ASSERT_TRUE(until([&] { return itemVisible(fs->screen, "notificationList"); }));
  ASSERT_NE(fs->window->push("/settings"), nullptr);
  ASSERT_TRUE(fs->window->pop());
  QObject* again = fs->window->topPage();
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->objectName(), "droneScreen");
  EXPECT_FALSE(itemVisible(again, "notificationList"));
  EXPECT_TRUE(itemVisible(again, "notificationsToggle"));  // the alert is still active
  EXPECT_EQ(textOfItem(again, "notificationsToggleText"), "1");
}


// The home badge of the heading strip: the "H" and its distance stand on one baseline in
// every language, as drawn (the lowest row of each one's strokes in the marker's colour).
class HeadingStripBadge : public ReadoutsOverTheStation, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeadingStripBadge, TheLabelAndItsDistanceShareTheBaseline) {
  start(FlightStationOptions().inLanguage(GetParam()));
  VehicleStatus armed = statusMessage(76);
  armed.flags.set(0);  // the home shows while armed
  const bool shown = until([&] {
    send(armed);
    send(positionMessage(0, 0, 5000));  // home about 111 m south
    return text("compassBadgeDistance").endsWith(" m");
  });
  ASSERT_TRUE(shown) << text("compassBadgeLabel").toStdString() << "|" << text("compassBadgeDistance").toStdString();
  auto* label = qobject_cast<QQuickItem*>(findByName(fs->screen, "compassBadgeLabel"));
  auto* distance = qobject_cast<QQuickItem*>(findByName(fs->screen, "compassBadgeDistance"));
  ASSERT_TRUE(label && distance);
  const QColor marker = label->property("color").value<QColor>();
  const QImage shot = fs->grab();
  auto lowestStroke = [&](QQuickItem* item) {
    const QRect r = pictureRect(item, shot);
    int lowest = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - marker.red()) < 40 && std::abs(c.green() - marker.green()) < 40 &&
            std::abs(c.blue() - marker.blue()) < 40)
          lowest = y;
      }
    return lowest;
  };
  const int labelBottom = lowestStroke(label), distanceBottom = lowestStroke(distance);
  ASSERT_GE(labelBottom, 0);
  ASSERT_GE(distanceBottom, 0);
  EXPECT_LE(std::abs(labelBottom - distanceBottom), 1) << text("compassBadgeLabel").toStdString() << " "
                                                      << text("compassBadgeDistance").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, HeadingStripBadge, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });


// What the box's labels and units read in each language, as drawn: the altitude source
// and the battery in the station's language, whole (not cut short), and each unit's
// strokes at the unit's own grey: a unit whose strokes are thinner than a pixel draws at
// half its grey and reads as something else ("km/h" as "kııı/lı").
struct BoxCase {
  const char* language;
  const char* altLabel;
  const char* batLabel;
};

class BoxInEachLanguage : public ReadoutsOverTheStation, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxInEachLanguage, LabelsReadInTheLanguageAndUnitsAtTheirGrey) {
  FlightStationOptions options;
  options.languageCode = QString::fromLatin1(GetParam().language);
  start(std::move(options));
  ASSERT_TRUE(until([&] {
    send(positionMessage(12500, 1260, 12340));
    send(statusMessage(76));
    return text("batValue") == "   76" && !text("altLabel").endsWith("()");
  }));
  EXPECT_EQ(text("altLabel"), QString::fromUtf8(GetParam().altLabel));
  EXPECT_EQ(text("batLabel"), QString::fromUtf8(GetParam().batLabel));
  for (const char* name : {"altLabel", "batLabel"}) {
    QObject* label = findByName(fs->screen, name);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->property("truncated").toBool()) << name;
  }
  const QImage shot = fs->grab();
  for (const char* name : {"spdUnit", "vspdUnit", "altUnit"}) {
    SCOPED_TRACE(name);
    auto* unit = qobject_cast<QQuickItem*>(findByName(fs->screen, name));
    ASSERT_NE(unit, nullptr);
    const int grey = unit->property("color").value<QColor>().red();
    // The brightest pixel of each column of ink: the middle one of them reaches the
    // unit's grey, less a fifth for the edges a stroke leaves.
    const QRect r = paintedTextRect(unit).toAlignedRect();
    std::vector<int> columns;
    for (int x = r.left(); x <= r.right(); ++x) {
      int top = 0;
      for (int y = r.top(); y <= r.bottom(); ++y) top = std::max(top, qGray(shot.pixel(x, y)));
      if (top > 60) columns.push_back(top);
    }
    ASSERT_GE(columns.size(), 3u);
    std::sort(columns.begin(), columns.end());
    EXPECT_GE(columns[columns.size() / 2], 0.8 * grey) << unit->property("text").toString().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, BoxInEachLanguage,
                         ::testing::Values(BoxCase{"en", "ALT(GND RNG)", "BAT"}, BoxCase{"es", "ALT(TELÉM)", "BAT"},
                                           BoxCase{"ar", "ارتفاع(مدى)", "بطارية"}),
                         [](const auto& info) { return std::string(info.param.language); });

}  // namespace
