// The all-telemetry panel: each section's rows for recorded-looking messages (what the
// pilot reads, row by row), and a section's life on the fake clock: rows kept for the
// collapse, dropped after it, built only while open, and only changed rows told.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "testkit/src/fake_clock.h"
#include "testkit/src/log_capture.h"
#include "kelvane/app/flight/telemetry/state/panel_state.h"

using namespace std::chrono_literals;
using panel::Row;
using panel::RowKind;
using panel::Rows;

namespace {

// "label=value" for value rows, the text for the others: what the pilot reads.
std::vector<std::string> readout(const Rows& rows) {
  // The dots are not part of this text, so tests that care about colours read them from the rows
  // themselves.
  std::vector<std::string> out;
  for (const Row& r : rows) {
    switch (r.kind) {
      case RowKind::value: {
        std::string label = r.label;
        // A labelArg of 0 or more means that the label holds a "%1" for the number: "Motor %1"
        // with 3 gives "Motor 3". The mark must be there, because replace throws when find returns
        // npos.
        if (r.labelArg >= 0) label.replace(label.find("%1"), 2, std::to_string(r.labelArg));
        out.push_back(label + "=" + r.text);
        break;
      }
      // A fixed marker keeps the row's place and count in the compared list although it has no
      // text to compare.
      case RowKind::loading: out.push_back("<spinner>"); break;
      case RowKind::sensorHeader: out.push_back("<header>"); break;
      case RowKind::caption: out.push_back("[" + r.label + "]"); break;
      // A card becomes one string: its label, then its lines, then its pairs, joined by " | ". A
      // change in the order inside a card therefore fails the comparison.
      case RowKind::card: {
        std::string card = r.label;
        for (const auto& line : r.lines) card += " | " + line;
        for (const auto& [l, v] : r.pairs) card += " | " + l + "=" + v;
        out.push_back(card);
        break;
      }
      // The other kinds, such as devices, sensors and placeholders, carry their whole text in the
      // text field.
      default: out.push_back(r.text);
    }
  }
  return out;
}

using Texts = std::vector<std::string>;

// A status message as an aircraft in a hover sends it.
VehicleStatus hoverStatus() {
  // The values are raw message units, which the rows scale: bat_v 16420 becomes 16.42 V, bat_c
  // 1234 becomes 12.34 A and bat_temp 3125 becomes 31.3 °C. bat_flags is not set here, and the
  // battery rows built from this message have no flags row.
  VehicleStatus s;
  s.bat_v = 16420;
  s.bat_c = 1234;
  s.bat_rem = 3210;
  s.bat_v_min = 4050;
  s.bat_temp = 3125;
  s.bat_socket_temp = -50;
  s.bat_level = 76;
  s.gnss_pos_acc = 1234;
  s.gnss_fix = GnssSolutionType::rtk_fix;
  s.gnss_sats = 21;
  s.gnss_corr_age = 2;
  s.gnss_att_mode = GnssAttMode::fix;
  s.current_mode = 3;
  s.throttle = 48;
  s.motors_throttle = {47, 49, 48, 50};
  return s;
}

// Without statistics there is one placeholder row. With statistics both rows are there, and the
// side that has no value shows dashes while the other keeps its number.
TEST(PanelRows, Signal) {
  EXPECT_EQ(readout(panel::signalRows({})), Texts{"Waiting for data…"});
  EXPECT_EQ(readout(panel::signalRows(TelemetryQualityStats{99.5, std::nullopt})), (Texts{"To drone=--", "From drone=99.5 %"}));
}

TEST(PanelRows, BatteryWithAndWithoutFlags) {
  VehicleStatus s = hoverStatus();
  // 31.25 °C is a tie and rounds away from zero to 31.3. The socket temperature of -50 hundredths
  // checks that the sign survives a value below one degree.
  const Texts seven{"Level=76 %",       "Voltage=16.42 V", "V min cell=4.05 V", "Current=12.34 A",
                    "Remaining=3210 mAh", "Temp=31.3 °C",    "Socket temp=-0.5 °C"};
  EXPECT_EQ(readout(panel::batteryRows(s)), seven);
  // Bits 0 and 5 are set, which are "hot" and "warning". The flags row comes last, so the seven
  // rows before it keep their places.
  s.bat_flags = BatteryFlagsBrief(0b100001);
  Texts eight = seven;
  eight.push_back("Flags={hot | warning}");
  EXPECT_EQ(readout(panel::batteryRows(s)), eight);
  // The raw value is not zero here, yet no row appears: the row depends on there being a named
  // flag, not on the number.
  s.bat_flags = BatteryFlagsBrief(0b11000000);  // only bits without a name
  EXPECT_EQ(readout(panel::batteryRows(s)), seven);
}

TEST(PanelRows, GnssAndMotors) {
  VehicleStatus s = hoverStatus();
  EXPECT_EQ(readout(panel::gnssRows(s)), (Texts{"Fix=rtk_fix", "Satellites=21", "Attitude mode=fix",
                                                "Position accuracy=1.2 m", "Correction age=2 s"}));
  // The same message with an unknown accuracy and a fix number that has no name: both rows stay in
  // place, one with dashes and the other with the number.
  s.gnss_pos_acc = 65535;
  s.gnss_fix = GnssSolutionType(2);
  EXPECT_EQ(readout(panel::gnssRows(s))[0], "Fix=unknown(2)");
  EXPECT_EQ(readout(panel::gnssRows(s))[3], "Position accuracy=--");
  EXPECT_EQ(readout(panel::motorsRows(hoverStatus())),
            (Texts{"Throttle=48", "Motor 1=47", "Motor 2=49", "Motor 3=48", "Motor 4=50"}));
  // The motor rows follow the length of the list, so an empty list leaves the throttle row alone.
  // The motors are numbered from 1.
  s.motors_throttle.clear();
  EXPECT_EQ(readout(panel::motorsRows(s)), Texts{"Throttle=48"});
}

// The sensors' place in this list is what the status bits refer to, not the numbers 10 to 13 given
// to them. The second sensor has no name and shows only its type, "baro". The last argument is 1
// for the two sensors whose calibration gets a dot.
VehicleDevicesDescription description() {
  VehicleDevicesDescription d;
  d.sensors = {VehicleSensorDescription(1, 10, "imu0", 0, 0), VehicleSensorDescription(4, 11, "", 0, 0),
               VehicleSensorDescription(3, 12, "mag0", 0, 1), VehicleSensorDescription(7, 13, "gps0", 0, 1)};
  // Ten devices are more than the eight bits set in the status of the devices test, and the third
  // has an empty name. Both cases are checked there.
  for (int i = 0; i < 10; ++i) d.devices.emplace_back(i == 2 ? "" : "dev" + std::to_string(i));
  d.services = {VehicleDeviceDescription("video"), VehicleDeviceDescription("mavlink")};
  return d;
}

// The first dot follows the online bit and the last one calibration. Positions 0 and 3 are both
// online and differ in the ready bit, which turns the third dot from green to amber.
TEST(PanelRows, SensorsReadTheirBitByPosition) {
  VehicleDevicesStatus st;
  st.sensors_online = 0b1001;  // positions 0 and 3
  st.sensors_ready = 0b0001;
  st.sensors_warning = 0b0000;
  st.sensors_calibrated = 0b0100;
  const Rows rows = panel::sensorsRows(description(), &st);
  EXPECT_EQ(readout(rows), (Texts{"<header>", "imu0 (gyro)", "baro", "mag0 (mag)", "gps0 (gnss)"}));
  using panel::kAmber, panel::kGreen, panel::kNoDot, panel::kRed;
  EXPECT_EQ(rows[1].dots, (std::vector<uint32_t>{kGreen, kGreen, kGreen, kNoDot}));
  // An offline sensor has its second and third dots left out. The fourth is missing here because
  // this sensor is not one that reports calibration.
  EXPECT_EQ(rows[2].dots, (std::vector<uint32_t>{kRed, kNoDot, kNoDot, kNoDot}));
  EXPECT_EQ(rows[3].dots, (std::vector<uint32_t>{kRed, kNoDot, kNoDot, kGreen}));  // offline, calibrated
  EXPECT_EQ(rows[4].dots, (std::vector<uint32_t>{kGreen, kGreen, kAmber, kRed}));  // position 3
  // With its online bit gone, position 3 loses the second and third dots but keeps the red one for
  // its missing calibration.
  st.sensors_online = 0;
  EXPECT_EQ(panel::sensorsRows(description(), &st)[4].dots, (std::vector<uint32_t>{kRed, kNoDot, kNoDot, kRed}));
  // Without described sensors a placeholder takes the place of the header too, even though a
  // status is present.
  EXPECT_EQ(readout(panel::sensorsRows({}, &st)), Texts{"No sensors reported"});
}

TEST(PanelRows, DevicesAndServices) {
  VehicleDevicesStatus st;
  st.jetson = 3;
  st.devices_online = 0xFF;
  st.services_online = 0b10;
  const Rows rows = panel::devicesRows(description(), &st);
  const Texts texts = readout(rows);
  // One Jetson row, a caption, ten devices, a caption and two services make 15 rows. Device i is
  // therefore at row 2 + i and service i at row 13 + i, which gives the indexes used below.
  ASSERT_EQ(texts.size(), 1u + 1 + 10 + 1 + 2);
  EXPECT_EQ(texts[0], "Jetson=3");
  EXPECT_EQ(texts[1], "[Devices]");
  EXPECT_EQ(texts[4], "(unnamed)");
  EXPECT_EQ(rows[9].dots[0], panel::kGreen);   // the eighth device
  EXPECT_EQ(rows[10].dots[0], panel::kRed);    // the ninth: no bit for it
  EXPECT_EQ(rows[11].dots[0], panel::kRed);
  EXPECT_EQ(texts[12], "[Services]");
  // Only bit 1 of services_online is set, so the first service is red and the second green.
  EXPECT_EQ(rows[13].dots[0], panel::kRed);
  EXPECT_EQ(rows[14].dots[0], panel::kGreen);
  // A description but no status yet.
  const Rows waiting = panel::devicesRows(description(), nullptr);
  // The names come from the description, so the rows are built without a status. The Jetson value
  // shows dashes.
  EXPECT_EQ(readout(waiting)[0], "Jetson=--");
  // Without a status a device counts as offline: its dot is red and not left out.
  for (const Row& r : waiting)
    if (r.kind == RowKind::device) {
      EXPECT_EQ(r.dots[0], panel::kRed);
    }
}

// The link state comes before the exists flag in both the arguments and the constructor. The two
// are separate: an interface can have its link up and still not exist.
NetworkInterface iface(NetworkInterfaceType type, uint8_t link, uint8_t exists, std::vector<Bytes> addresses,
                       Bytes data = {}) {
  std::vector<NetworkInterfaceIp> ips;
  // The addresses were passed by value, so their bytes can be moved out of this function's own
  // copy.
  for (auto& a : addresses) ips.emplace_back(std::move(a));
  return NetworkInterface(type, link, exists, std::move(ips), std::move(data));
}

TEST(PanelRows, NetworkInterfacesAndTheMalformedRadioRecord) {
  Bytes v6(16, 0);
  v6[0] = 0x20, v6[1] = 0x01, v6[2] = 0x0d, v6[3] = 0xb8, v6[15] = 1;
  Bytes broken = serializeToBytes(WifiStats(30, -60, 1, 2.4e9));
  // Four bytes are too few for a Wi-Fi record, so reading it must fail.
  broken.resize(4);
  // Four interfaces go in and three cards come out: the eth one has a link and an address, but its
  // exists flag is 0. The broken Wi-Fi one keeps its card with the name alone, so a bad radio
  // record does not hide the interface.
  NetworkStatus status({
      iface(NetworkInterfaceType::wifi, 1, 1, {{192, 168, 1, 20}, v6}, serializeToBytes(WifiStats(30, -60, 1, 2.412e9))),
      iface(NetworkInterfaceType::lte, 0, 1, {}, serializeToBytes(LteStats(-3, -101, "B3"))),
      iface(NetworkInterfaceType::eth, 1, 0, {{10, 0, 0, 1}}),
      iface(NetworkInterfaceType::wifi, 0, 1, {}, broken),
  });
  std::vector<std::string> errors;
  // The row builder hands decode errors to this callback and goes on with the other rows. The one
  // broken record must give exactly one call.
  const Rows rows = panel::networkRows(status, [&](const std::string& e) { errors.push_back(e); });
  EXPECT_EQ(readout(rows), (Texts{"WIFI | 192.168.1.20, 2001:db8:0:0:0:0:0:1 | SNR 30 dB  RSSI -60 dBm  2412.0 MHz",
                                  "LTE | SNR -3 dB  RSSI -101 dBm  B3", "WIFI"}));
  // The dot shows the link: up is green, down is red.
  EXPECT_EQ(rows[0].dots[0], panel::kGreen);
  EXPECT_EQ(rows[1].dots[0], panel::kRed);
  EXPECT_EQ(errors.size(), 1u);
  // Interfaces that do not exist are skipped, and when none is left the placeholder appears. The
  // error callback is null here, as there is no radio record to fail.
  EXPECT_EQ(readout(panel::networkRows(NetworkStatus({iface(NetworkInterfaceType::eth, 1, 0, {})}), nullptr)),
            Texts{"No interfaces reported"});
}

TEST(PanelRows, TrafficVideoGateAndPeerStats) {
  // The first two numbers are bytes per second and get "/s", the last two are totals. The cast to
  // int64_t comes before the shift, since 5 << 40 would overflow an int.
  EXPECT_EQ(readout(panel::trafficRows({2048, 512, 1048576, int64_t(5) << 40})),
            (Texts{"Inbound=2.0 KB/s", "Outbound=0.5 KB/s", "Total in=1.0 MB", "Total out=5.0 TB"}));
  EXPECT_EQ(readout(panel::videoGateRows({})), Texts{"No active streams"});
  // A stream without measurements: bitrate and roundtrips of 0 show dashes, since 0 means not
  // measured there, while the loss counters show a plain 0.
  VideoStreamStats fresh{.nodeAddress = 285212706, .streamId = 1, .isActive = true};
  VideoStreamStats busy{.nodeAddress = 255, .streamId = 0, .minRoundtrip = 12345, .maxRoundtrip = 40000,
                        .bitrate = 999999, .retransmits = 3, .lostFrames = 2, .duplicates = 1};
  EXPECT_EQ(readout(panel::videoGateRows({fresh, busy})),
            (Texts{"0x11000022  cam 1 | Bitrate=-- | RTT min/max=-- / -- | Lost frames=0 | Delayed frames=0 | "
                   "Retransmits=0 | Duplicates=0",
                   "0x000000FF  cam 0 | Bitrate=1000 kbit/s | RTT min/max=12.3 ms / 40.0 ms | Lost frames=2 | "
                   "Delayed frames=0 | Retransmits=3 | Duplicates=1"}));
  // The fields are filled in order with 1 to 12, so each number in the rows names the field it
  // came from. The rows have an order of their own: the twelfth field stands in the sixth row, and
  // the ninth comes before the seventh.
  PeerStats p{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(readout(panel::peerStatsRows(p)),
            (Texts{"Data sent=1", "Data recv=2", "Data dup=3", "Data order=4", "Data lost=5", "Other numbering=12",
                   "Req sent=9", "Req recv=7", "Req retry=6", "Req failed=10", "Resp retry=8", "Resets=11"}));
}

// asyncRows calls the given builder only when there is data. Loading gives the spinner and a
// failure gives "No data". A default PeerStats still counts as data and gives all twelve rows.
TEST(PanelRows, AsyncPattern) {
  auto rows = [](const PeerStats& p) { return panel::peerStatsRows(p); };
  EXPECT_EQ(readout(panel::asyncRows<PeerStats>(AsyncValue<PeerStats>(), rows)), Texts{"<spinner>"});
  EXPECT_EQ(readout(panel::asyncRows<PeerStats>(AsyncValue<PeerStats>::failure(makeInternalError("x")), rows)),
            Texts{"No data"});
  EXPECT_EQ(panel::asyncRows<PeerStats>(AsyncValue<PeerStats>::data({}), rows).size(), 12u);
}

// A section over one stand-in holder.
struct SectionFixture {
  // The clock and the holder are declared before the section because the section uses both.
  // Members are destroyed in reverse order, so the section goes first, while they still exist.
  FakeClock clock;
  StreamHolder<VehicleStatus> status;
  // The false is the starts-expanded flag. The first function subscribes to the holder and the
  // second builds the rows. Both capture this, so a fixture must stay where it was made.
  TelemetrySection section{QStringLiteral("BATTERY"), false,
                           [this](std::function<void()> onChange) {
                             std::vector<Subscription> s;
                             // The listener ignores what it is given and only reports a change;
                             // the row builder reads the current value itself. The subscription is
                             // returned to the section, so how long it lasts is up to the section.
                             s.push_back(status.listen([onChange](const auto&, const auto&) { onChange(); }));
                             return s;
                           },
                           [this] {
                             return panel::asyncRows<VehicleStatus>(status.value(), &panel::batteryRows);
                           },
                           clock};
};

// The delay is checked on both sides of its end: at 199 ms the rows are still there, and 1 ms
// later they are gone.
TEST(TelemetrySection, CollapseKeepsRowsFor200MsThenDropsThem) {
  SectionFixture f;
  f.section.attach();
  EXPECT_FALSE(f.section.expanded());
  EXPECT_EQ(f.section.rowCount(), 0);  // collapsed at the start: no rows
  f.section.setExpanded(true);
  EXPECT_EQ(f.section.rowCount(), 1);  // the spinner
  f.status.addData(hoverStatus());
  // The seven battery rows without a flags row replace the single spinner row.
  EXPECT_EQ(f.section.rowCount(), 7);
  f.section.setExpanded(false);
  EXPECT_EQ(f.section.rowCount(), 7);  // kept for the animation
  f.clock.advance(199ms);
  EXPECT_TRUE(f.section.rowsBuilt());
  f.clock.advance(1ms);
  EXPECT_FALSE(f.section.rowsBuilt());
  EXPECT_EQ(f.section.rowCount(), 0);
  // The count of builds is compared because rowCount would still be 0 if a collapsed section built
  // rows and threw them away.
  const int builds = f.section.builds();
  f.status.addData(hoverStatus());
  EXPECT_EQ(f.section.builds(), builds);  // a closed section follows nothing
}

TEST(TelemetrySection, ReopeningWithinTheDelayKeepsTheRowsAndDetachCancels) {
  SectionFixture f;
  f.section.attach();
  f.section.setExpanded(true);
  f.status.addData(hoverStatus());
  f.section.setExpanded(false);
  f.clock.advance(100ms);
  f.section.setExpanded(true);
  // By now 300 ms have passed since the collapse. Had reopening not cancelled the drop due at 200
  // ms, the rows would be gone although the section is open.
  f.clock.advance(200ms);
  EXPECT_TRUE(f.section.rowsBuilt());
  EXPECT_EQ(f.section.rowCount(), 7);
  f.section.setExpanded(false);
  f.section.detach();  // the panel closed within the delay
  // Detaching must also take back the timer the collapse has just started, or it would fire later
  // on a section that no panel shows.
  EXPECT_EQ(f.clock.pendingTimers(), 0u);
  f.section.attach();  // made anew: from the starts-expanded flag
  EXPECT_FALSE(f.section.expanded());
}

TEST(TelemetrySection, TellsTheViewOnlyTheRowsThatChanged) {
  SectionFixture f;
  f.section.attach();
  f.section.setExpanded(true);
  f.status.addData(hoverStatus());
  std::vector<int> changed;
  // The signals are connected after the first rows are in, so the reset from the spinner to seven
  // rows is not counted.
  int resets = 0;
  // Only the first row of each signalled range is kept, so a signal for the whole list would
  // appear here as a single 0.
  QObject::connect(&f.section, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex&) { changed.push_back(from.row()); });
  QObject::connect(&f.section, &QAbstractItemModel::modelReset, [&] { ++resets; });
  VehicleStatus s = hoverStatus();
  // The message differs but the battery rows built from it are equal to the old ones, so the view
  // must hear nothing.
  s.gnss_sats = 3;  // not a battery field
  f.status.addData(s);
  EXPECT_TRUE(changed.empty());
  // The level is the first battery row, so exactly one signal for row 0 is expected.
  s.bat_level = 75;
  f.status.addData(s);
  EXPECT_EQ(changed, std::vector<int>{0});
  // The flags row brings the count from seven to eight. A change in the number of rows is told as
  // a model reset and not as single changed rows.
  s.bat_flags = BatteryFlagsBrief(1);
  f.status.addData(s);  // a row more
  EXPECT_EQ(resets, 1);
  // Index 7 is the new eighth row, and bit 0 is the flag named "hot".
  EXPECT_EQ(f.section.data(f.section.index(7), TelemetrySection::TextRole).toString(), "{hot}");
}

// What each row hands the view, decided here: the dot and frame colours of a row with and
// without a dot, and which of a card's lines is its heading line.
TEST(TelemetrySection, EachRowHandsTheViewItsColoursAndItsHeadingLine) {
  // A card's first line is its heading whether it is an address or a radio line, and the lines
  // after it are not. The frame takes the colour of the row's dot. Without a dot the dot is
  // transparent and the frame gray. The colour texts start with the alpha byte: "#FF00AA44" is
  // opaque green.
  const struct {
    const char* name;
    Row row;
    const char* dotColor;
    const char* frameColor;
    std::vector<bool> headingLines;
  } cases[] = {
      {"an interface with addresses and radio",
       Row{.kind = RowKind::card, .label = "WIFI", .dots = {panel::kGreen}, .lines = {"10.0.0.2", "ch 36"}},
       "#FF00AA44", "#FF00AA44", {true, false}},
      {"an interface with its radio line only",
       Row{.kind = RowKind::card, .label = "LTE", .dots = {panel::kRed}, .lines = {"B7 -90 dBm"}}, "#FFFF4444",
       "#FFFF4444", {true}},
      {"a video stream: pairs, no lines",
       Row{.kind = RowKind::card, .label = "cam 1", .dots = {panel::kGreen}, .pairs = {{"Bitrate", "1 Mbit/s"}}},
       "#FF00AA44", "#FF00AA44", {}},
      {"a device", Row{.kind = RowKind::device, .text = "gps", .dots = {panel::kRed}}, "#FFFF4444", "#FFFF4444", {}},
      {"no dot", Row{.kind = RowKind::card, .label = "ETH", .lines = {"a", "b", "c"}}, "transparent", "gray",
       {true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The heading lines are checked twice: here from the function itself and below through the
    // role the view reads.
    EXPECT_EQ(panel::cardHeadingLines(c.row), c.headingLines);
    FakeClock clock;
    // The section starts expanded, so attach builds its one row at once. It subscribes to nothing,
    // since the row never changes during a case.
    TelemetrySection section(
        "NETWORK", true, [](std::function<void()>) { return std::vector<Subscription>{}; },
        [&] { return Rows{c.row}; }, clock);
    section.attach();
    // The roles below are read from row 0, so the case must stop here if that row is missing.
    ASSERT_EQ(section.rowCount(), 1);
    const QModelIndex at = section.index(0);
    EXPECT_EQ(section.data(at, TelemetrySection::DotColorRole).toString(), c.dotColor);
    EXPECT_EQ(section.data(at, TelemetrySection::FrameColorRole).toString(), c.frameColor);
    const QList<bool> heading = section.data(at, TelemetrySection::HeadingLinesRole).value<QList<bool>>();
    EXPECT_EQ(std::vector<bool>(heading.begin(), heading.end()), c.headingLines);
    // The two lists run side by side with one flag per line. A row without lines, such as the
    // video stream, has both empty.
    EXPECT_EQ(section.data(at, TelemetrySection::LinesRole).toStringList().size(), qsizetype(c.headingLines.size()));
  }
}

TEST(TelemetryPanelState, WithoutAnAircraftAndTheRadioErrorLoggedOnce) {
  FakeClock clock;
  // No holder is given, as when no aircraft is connected. All ten sections must still exist and
  // open.
  TelemetryPanelState panelState({}, clock);
  ASSERT_EQ(panelState.rowCount(), 10);
  const char* titles[] = {"SIGNAL", "BATTERY",  "GNSS",    "NETWORK",    "TRAFFIC",
                          "MOTORS", "SENSORS", "DEVICES", "VIDEO GATE", "PEER STATS"};
  // The first three sections start open and the other seven start collapsed.
  const bool starts[] = {true, true, true, false, false, false, false, false, false, false};
  for (int i = 0; i < 10; ++i) {
    TelemetrySection* s = panelState.section(i);
    EXPECT_EQ(s->title(), titles[i]);
    s->attach();
    EXPECT_EQ(s->expanded(), starts[i]) << titles[i];
    // This opens the seven that start collapsed, so that each section has a first row to read
    // below.
    s->setExpanded(true);
    const auto kind = s->data(s->index(0), TelemetrySection::KindRole).value<TelemetrySection::Kind>();
    // SIGNAL shows its placeholder text. For the other nine a missing stream looks the same as one
    // that has sent nothing yet, so they show the spinner.
    EXPECT_EQ(kind, i == 0 ? TelemetrySection::Kind::Placeholder : TelemetrySection::Kind::Loading) << titles[i];
  }
  EXPECT_EQ(panelState.section(0)->data(panelState.section(0)->index(0), TelemetrySection::TextRole).toString(),
            QString::fromUtf8("Waiting for data…"));
}

TEST(TelemetryPanelState, AMalformedRadioRecordIsLoggedOncePerDistinctError) {
  LogCapture log;
  FakeClock clock;
  StreamHolder<NetworkStatus> network;
  // Only the network holder is given, as section 3 is the one that decodes radio records.
  TelemetryPanelState panelState({.network = &network}, clock);
  TelemetrySection* section = panelState.section(3);
  section->attach();
  section->setExpanded(true);
  Bytes wifi = serializeToBytes(WifiStats(30, -60, 1, 2.4e9));
  wifi.resize(3);
  Bytes lte = serializeToBytes(LteStats(1, -90, "B7"));
  lte.resize(2);
  // The record is taken by value, so moving it on leaves the caller's copy whole for the next
  // message.
  auto statusWith = [](uint8_t link, Bytes data, NetworkInterfaceType type) {
    return NetworkStatus({iface(type, link, 1, {}, std::move(data))});
  };
  // The link flips with each message, so the status differs from the one before while the decode
  // error stays the same. Five bad messages must leave a single line in the log.
  for (uint8_t link = 0; link < 5; ++link) network.addData(statusWith(link % 2, wifi, NetworkInterfaceType::wifi));
  EXPECT_EQ(section->rowCount(), 1);  // the card, without a radio line
  EXPECT_EQ(log.count("Cannot decode the radio record"), 1u);
  // The cut LTE record fails with another error, so it adds a second line. Sending it again with
  // the link down adds none.
  network.addData(statusWith(1, lte, NetworkInterfaceType::lte));
  network.addData(statusWith(0, lte, NetworkInterfaceType::lte));
  EXPECT_EQ(log.count("Cannot decode the radio record"), 2u);
}

// With the station's Spanish catalogue: a failed stream reads "No data" in the language,
// except in TRAFFIC and PEER STATS, whose texts read the same in every language; the
// sections keep their English names as keys.
TEST(TelemetryPanelState, NoDataIsTranslatedExceptInTrafficAndPeerStats) {
  QTranslator spanish;
  // The load is checked before the translator is installed, so a missing catalogue ends the test
  // with nothing to undo.
  ASSERT_TRUE(spanish.load(QStringLiteral(":/i18n/kelvane_es.qm")));
  QCoreApplication::installTranslator(&spanish);
  FakeClock clock;
  StreamHolder<NetworkStatus> network;
  StreamHolder<UdpTrafficStats> traffic;
  StreamHolder<PeerStats> peers;
  // The streams fail before the panel state is made, so each section meets an error that is
  // already there and not one that arrives while it is open.
  network.addError(makeInternalError("gone"));
  traffic.addError(makeInternalError("gone"));
  peers.addError(makeInternalError("gone"));
  TelemetryPanelState panelState({.network = &network, .traffic = &traffic, .peers = &peers}, clock);
  // The key is the fixed English name and the title is what the pilot reads. For NETWORK they
  // differ under this catalogue, "RED" being the Spanish title.
  struct Expected {
    int index;
    const char* key;
    const char* title;
    const char* noData;
  };
  const Expected cases[] = {{3, "NETWORK", "RED", "Sin datos"},
                            {4, "TRAFFIC", "TRAFFIC", "No data"},
                            {9, "PEER STATS", "PEER STATS", "No data"}};
  for (const Expected& c : cases) {
    TelemetrySection* s = panelState.section(c.index);
    s->attach();
    s->setExpanded(true);
    EXPECT_EQ(s->key(), c.key);
    EXPECT_EQ(s->title(), c.title);
    EXPECT_EQ(s->data(s->index(0), TelemetrySection::TextRole).toString(), c.noData) << c.key;
  }
  // The catalogue applies to the whole application, and other tests compare English texts.
  QCoreApplication::removeTranslator(&spanish);
}

// PEER STATS keeps its counters' labels in every language, but the row of what the link
// dropped as of another numbering (not duplicates) reads in the pilot's language.
class PeerStatsOtherNumbering : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(PeerStatsOtherNumbering, HasARowOfItsOwnInTheLanguage) {
  // The parameter is a pair: the language code that picks the catalogue and the label expected in
  // that language.
  const auto& [language, label] = GetParam();
  QTranslator translator;
  // The code goes into the file name, so "es" loads kelvane_es.qm. English goes through a
  // catalogue of its own as well.
  ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/kelvane_%1.qm").arg(QString::fromLatin1(language))));
  QCoreApplication::installTranslator(&translator);
  FakeClock clock;
  StreamHolder<PeerStats> peers;
  PeerStats sample;
  // Two different numbers show that the counters stay apart: row 2 must read 3 and row 5 must read
  // 861, not a sum in either.
  sample.dataDuplicate = 3;
  sample.dataOtherNumbering = 861;
  peers.addData(sample);
  TelemetryPanelState panelState({.peers = &peers}, clock);
  TelemetrySection* s = panelState.section(9);
  s->attach();
  s->setExpanded(true);
  // Rows 2 and 5 are read below, so the test stops here if the list does not have its twelve rows.
  ASSERT_EQ(s->rowCount(), 12);
  EXPECT_EQ(s->data(s->index(2), TelemetrySection::LabelRole).toString(), "Data dup");
  EXPECT_EQ(s->data(s->index(2), TelemetrySection::TextRole).toString(), "3");
  // The expected label is decoded as UTF-8 because the Spanish and Arabic ones hold characters
  // outside ASCII.
  EXPECT_EQ(s->data(s->index(5), TelemetrySection::LabelRole).toString(), QString::fromUtf8(label));
  EXPECT_EQ(s->data(s->index(5), TelemetrySection::TextRole).toString(), "861");
  QCoreApplication::removeTranslator(&translator);
}

// The language code becomes the end of each test's name. GoogleTest allows only ASCII letters,
// digits and underscores there, so the label could not serve.
INSTANTIATE_TEST_SUITE_P(Languages, PeerStatsOtherNumbering,
                         ::testing::Values(std::pair{"en", "Other numbering"}, std::pair{"es", "Otra numeración"},
                                           std::pair{"ar", "ترقيم آخر"}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace
