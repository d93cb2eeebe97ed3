/*
 * Checks how the station's stored rows become entities and back, how date-time text is written and
 * read, and how keys are sealed on disk. Most row tests start from a good row, usually one written
 * by the entity's own toMap, change one column through an Edit and give the result to fromMap, so
 * a refusal can only come from that column. The tables pair a row or text with the expected
 * outcome and, where reading succeeds, with a check of the value read. The key tests make their
 * own temporary folders, because the key file in a folder is the state that protectors on it
 * share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "kelvane/storage/data_protector.h"
#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/entities/app_config.h"
#include "kelvane/storage/entities/controls_mapping.h"
#include "kelvane/storage/entities/flight.h"
#include "kelvane/storage/entities/flight_rules.h"
#include "kelvane/storage/entities/goto_target_record.h"
#include "kelvane/storage/entities/registered_drone.h"
#include "testkit/src/scoped_time_zone.h"

namespace {

// Turns the ordered column list that toMap returns into a row looked up by name, the form fromMap
// takes. Tests that care about column order look at the list itself before this step.
SqlRow rowOf(const SqlColumns& columns) {
  SqlRow row;
  for (const auto& [k, v] : columns) row.insert(k, v);
  return row;
}

// A row edit: set a column (an invalid QVariant sets NULL) or remove it.
struct Edit {
  // The column may be one the row already holds, which is then overwritten, or a new one, which is
  // added.
  QString column;
  QVariant value;
  // When true, value is ignored. It defaults to false so that a table entry such as
  // {"video_gate_port", QVariant()} sets NULL, which some readers treat differently from an absent
  // column.
  bool remove = false;
};
// Takes the row by value, so the caller's base row stays as it was and edits do not pile up from
// case to case.
SqlRow edited(SqlRow row, const Edit& e) {
  if (e.remove) row.remove(e.column);
  else row.insert(e.column, e.value);
  return row;
}
// Builds the edit that leaves the column out of the row altogether, as opposed to setting it to
// NULL.
Edit drop(const char* column) { return Edit{column, QVariant(), true}; }

// ---- AppConfig ----------------------------------------------------------------------

TEST(AppConfig, DefaultsAndTheirColumnsInOrder) {
  // The names are compared as an ordered list, so a column that is added, renamed or moved in
  // toMap fails here even when its value is right.
  SqlColumns m = AppConfig::defaults().toMap();
  std::vector<QString> names;
  for (const auto& c : m) names.push_back(c.first);
  EXPECT_EQ(names, (std::vector<QString>{"id", "manet_address", "network_interface_ip", "telemetry_listen_port",
                                         "registrator_default_timeout", "registrator_firmware_updater_url",
                                         "registrator_udp_port", "video_gate_port", "log_buffer_size_mb",
                                         "developer_mode_enabled", "debug_logs_enabled", "language_code",
                                         "updated_at"}));
  SqlRow row = rowOf(m);
  // 285212706 is 0x11000022: the address is stored as a plain integer, not as the hexadecimal text
  // that manetAddressHex gives.
  EXPECT_EQ(row["manet_address"].toLongLong(), 285212706);
  EXPECT_EQ(row["network_interface_ip"].toString(), "192.168.168.5");
  EXPECT_EQ(row["telemetry_listen_port"].toInt(), 9000);
  EXPECT_EQ(row["registrator_default_timeout"].toInt(), 10);
  EXPECT_EQ(row["registrator_firmware_updater_url"].toString(), "");
  EXPECT_EQ(row["registrator_udp_port"].toInt(), 9001);
  EXPECT_EQ(row["video_gate_port"].toInt(), 30000);
  EXPECT_EQ(row["log_buffer_size_mb"].toInt(), 64);
  EXPECT_EQ(row["developer_mode_enabled"], QVariant(1));
  EXPECT_EQ(row["debug_logs_enabled"], QVariant(0));
}

TEST(AppConfig, FromMapCases) {
  // The defaults must themselves read back, or the refusals below would prove nothing about the
  // edited column; the accepted cases show that they do.
  const SqlRow base = rowOf(AppConfig::defaults().toMap());
  struct Case {
    const char* name;
    Edit edit;
    bool ok;
    // Called only for cases expected to succeed, so refused cases leave it null. A case with ok
    // set to true needs a function here, since calling an empty std::function throws.
    std::function<bool(const AppConfig&)> check;
  };
  // Kinds are strict here: 9000 given as text or as a real is refused for a port, and so is a flag
  // given as text. Any non-zero integer turns the debug flag on, as 2 does. Only the language is
  // shown to tolerate NULL or absence, reading as empty; the video port, the IP and updated_at are
  // refused without a value. The address must fit 32 bits: 4294967295 is the last one accepted,
  // and 1 << 32, which is 4294967296, is the first refused.
  const std::vector<Case> cases = {
      {"debug 2 is on", {"debug_logs_enabled", 2}, true, [](const AppConfig& c) { return c.debugLogsEnabled; }},
      {"developer 0 is off", {"developer_mode_enabled", 0}, true,
       [](const AppConfig& c) { return !c.developerModeEnabled; }},
      {"language NULL is empty", {"language_code", QVariant()}, true,
       [](const AppConfig& c) { return c.languageCode.isEmpty(); }},
      {"language missing is empty", drop("language_code"), true,
       [](const AppConfig& c) { return c.languageCode.isEmpty(); }},
      {"language kept", {"language_code", QString("de")}, true,
       [](const AppConfig& c) { return c.languageCode == "de"; }},
      {"video port NULL", {"video_gate_port", QVariant()}, false, nullptr},
      {"ip missing", drop("network_interface_ip"), false, nullptr},
      {"port as text", {"telemetry_listen_port", QString("9000")}, false, nullptr},
      {"port as real", {"telemetry_listen_port", 9000.0}, false, nullptr},
      {"flag as text", {"debug_logs_enabled", QString("1")}, false, nullptr},
      {"updated_at as integer", {"updated_at", 5}, false, nullptr},
      {"updated_at NULL", {"updated_at", QVariant()}, false, nullptr},
      {"url as integer", {"registrator_firmware_updater_url", 1}, false, nullptr},
      {"address above 32 bits", {"manet_address", qlonglong(1) << 32}, false, nullptr},
      {"address at 32-bit top", {"manet_address", qlonglong(0xFFFFFFFF)}, true,
       [](const AppConfig& c) { return c.manetAddress == 0xFFFFFFFFu; }},
  };
  for (const auto& c : cases) {
    Result<AppConfig> r = AppConfig::fromMap(edited(base, c.edit));
    // ASSERT and not EXPECT, because the lines below take the value or the error, and only one of
    // them exists. A mismatch therefore ends the test and the later cases do not run.
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(c.check(r.value())) << c.name;
    } else {
      // A row that cannot be read is an internal error, whereas a bad port choice is a user error
      // with a message to show, as PortFaults checks.
      EXPECT_TRUE(isInternalError(r.error())) << c.name;
    }
  }
}

TEST(AppConfig, ManetAddressHexIsUpperCasePaddedToEight) {
  // Shorter numbers are filled with zeros on the left: 0xABC has three digits and gets five zeros,
  // and 0 still gives eight digits.
  const std::vector<std::pair<uint32_t, QString>> cases = {
      {1, "00000001"}, {0xABC, "00000ABC"}, {0x11000022, "11000022"}, {0xFFFFFFFF, "FFFFFFFF"}, {0, "00000000"}};
  for (const auto& [address, hex] : cases) {
    AppConfig c;
    c.manetAddress = address;
    EXPECT_EQ(c.manetAddressHex(), hex);
  }
}

// The three ports the services bind: in 1-65535 and pairwise different; the first fault
// names the port, or both ports of a pair.
TEST(AppConfig, PortFaults) {
  // Ranges are judged before pairs: 9000, 9000, 70000 has two equal ports, yet the fault named is
  // the Video Gate's range. Among pairs, telemetry with registrator comes first, so three equal
  // ports report that pair. 70000 must be caught as the whole number it is: cut to 16 bits it
  // would become 70000 - 65536 = 4464, which looks like a good port.
  const struct {
    const char* name;
    int telemetry, registrator, videoGate;
    const char* fault;
  } cases[] = {
      {"defaults", 9000, 9001, 30000, nullptr},
      {"range ends", 1, 65535, 2, nullptr},
      {"telemetry 0", 0, 9001, 30000, "Telemetry listen port must be between 1 and 65535"},
      {"telemetry cut to 4464", 70000, 9001, 30000, "Telemetry listen port must be between 1 and 65535"},
      {"registrator 65536", 9000, 65536, 30000, "Registrator UDP port must be between 1 and 65535"},
      {"registrator negative", 9000, -1, 30000, "Registrator UDP port must be between 1 and 65535"},
      {"video gate 0", 9000, 9001, 0, "Video Gate port must be between 1 and 65535"},
      {"range before pairs", 9000, 9000, 70000, "Video Gate port must be between 1 and 65535"},
      {"telemetry is registrator", 9000, 9000, 30000, "Telemetry listen port and Registrator UDP port must differ"},
      {"telemetry is video gate", 9000, 9001, 9000, "Telemetry listen port and Video Gate port must differ"},
      {"registrator is video gate", 9000, 30000, 30000, "Registrator UDP port and Video Gate port must differ"},
      {"all three equal", 9000, 9000, 9000, "Telemetry listen port and Registrator UDP port must differ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig config;
    config.telemetryListenPort = c.telemetry;
    config.registratorUdpPort = c.registrator;
    config.videoGatePort = c.videoGate;
    ErrorPtr error = config.portError();
    // A null fault marks ports that are fine. All three ways of asking must then agree: no fault
    // text, an empty description and no error.
    if (!c.fault) {
      EXPECT_EQ(config.portFault(), nullptr);
      EXPECT_EQ(config.portFaultDescription(), "");
      EXPECT_FALSE(error);
      continue;
    }
    // The error is asserted further down for the same reason as here: a null pointer must end the
    // test before its message is read.
    ASSERT_NE(config.portFault(), nullptr);
    EXPECT_STREQ(config.portFault(), c.fault);
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserError(error));
    EXPECT_EQ(error->userMessage(), config.portFaultDescription());
    // The description lists all three ports whichever one is at fault. For telemetry 0 the fault
    // text is followed by "(telemetry_listen_port 0, registrator_udp_port 9001, video_gate_port
    // 30000)".
    EXPECT_EQ(config.portFaultDescription(), std::string(c.fault) + " (telemetry_listen_port " + std::to_string(c.telemetry) +
                                    ", registrator_udp_port " + std::to_string(c.registrator) +
                                    ", video_gate_port " + std::to_string(c.videoGate) + ")");
  }
}

// ---- ControlsMapping ----------------------------------------------------------------

TEST(ControlsMapping, FromMapCases) {
  // The defaults leave the sources of buttons bound to both kinds unstored, so an edit of the
  // number alone is read by the rule for numbers with no source.
  const SqlRow base = rowOf(ControlsMapping::defaults().toMap());
  struct Case {
    const char* name;
    Edit edit;
    bool ok;
    std::function<bool(const ControlsMapping&)> check;
  };
  // Absent columns take their defaults here instead of failing, but a value of the wrong kind is
  // still refused. Flags differ from AppConfig's: 2 in the yaw inversion reads as off, where
  // AppConfig reads a 2 as on. An integer is accepted for the real-valued sensitivity, but a real
  // is not accepted for an axis. For a button, the source column decides when it is present: the
  // default zoom-in number 104 becomes the gamepad's or the keyboard's button alone, and an
  // unknown source word fails the whole row.
  const std::vector<Case> cases = {
      {"tilt inversion missing takes default on", drop("gamepad_invert_camera_tilt"), true,
       [](const ControlsMapping& m) { return m.gamepadInvertCameraTilt; }},
      {"tilt inversion NULL takes default on", {"gamepad_invert_camera_tilt", QVariant()}, true,
       [](const ControlsMapping& m) { return m.gamepadInvertCameraTilt; }},
      {"tilt inversion 0 is off", {"gamepad_invert_camera_tilt", 0}, true,
       [](const ControlsMapping& m) { return !m.gamepadInvertCameraTilt; }},
      {"yaw inversion 2 is off", {"gamepad_invert_yaw", 2}, true,
       [](const ControlsMapping& m) { return !m.gamepadInvertYaw; }},
      {"yaw inversion 1 is on", {"gamepad_invert_yaw", 1}, true,
       [](const ControlsMapping& m) { return m.gamepadInvertYaw; }},
      {"sensitivity integer 2 is 2.0", {"camera_sensitivity", 2}, true,
       [](const ControlsMapping& m) { return m.cameraSensitivity == 2.0; }},
      {"key kept", {"key_thrust_up", QString("z")}, true,
       [](const ControlsMapping& m) { return m.keyThrustUp == "z"; }},
      {"button missing takes -1", drop("gamepad_button_take_photo"), true,
       [](const ControlsMapping& m) { return m.gamepadButtonTakePhoto == ButtonBinding::none(); }},
      // The default zoom-in is of both sources, stored with no source.
      {"button of a letter's number and no source is both", {"gamepad_button_zoom_in", 107}, true,
       [](const ControlsMapping& m) { return m.gamepadButtonZoomIn == ButtonBinding::both(107); }},
      {"button of the gamepad", {"gamepad_button_zoom_in_source", QString("gamepad")}, true,
       [](const ControlsMapping& m) { return m.gamepadButtonZoomIn == ButtonBinding::gamepad(104); }},
      // A keyboard key that is not printable: 2^32 + Qt::Key_F1.
      {"button beyond 32 bits kept whole", {"gamepad_button_zoom_in", qint64(0x101000030LL)}, true,
       [](const ControlsMapping& m) { return m.gamepadButtonZoomIn == ButtonBinding::key(0x101000030LL); }},
      {"button of the keyboard", {"gamepad_button_zoom_in_source", QString("keyboard")}, true,
       [](const ControlsMapping& m) { return m.gamepadButtonZoomIn == ButtonBinding::key(104); }},
      {"button source of no kind known", {"gamepad_button_zoom_in_source", QString("joystick")}, false, nullptr},
      {"button source as integer", {"gamepad_button_zoom_in_source", 1}, false, nullptr},
      {"axis as text", {"gamepad_axis_roll", QString("x")}, false, nullptr},
      {"axis as real", {"gamepad_axis_roll", 1.5}, false, nullptr},
      {"key as integer", {"key_thrust_up", 5}, false, nullptr},
      {"sensitivity as text", {"camera_sensitivity", QString("1.0")}, false, nullptr},
      {"flag as text", {"virtual_gamepad_enabled", QString("1")}, false, nullptr},
  };
  for (const auto& c : cases) {
    Result<ControlsMapping> r = ControlsMapping::fromMap(edited(base, c.edit));
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(c.check(r.value())) << c.name;
    }
  }
  // No column is required, so a row with nothing in it must equal the defaults field by field.
  Result<ControlsMapping> empty = ControlsMapping::fromMap(SqlRow{});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), ControlsMapping::defaults());
}

TEST(ControlsMapping, EqualityIsByValueAndHashFollowsIt) {
  ControlsMapping a;
  ControlsMapping copy = a;
  EXPECT_EQ(copy, a);
  // Equal values must hash alike. The test does not ask for different hashes from different
  // values, because a hash may collide.
  EXPECT_EQ(std::hash<ControlsMapping>()(copy), std::hash<ControlsMapping>()(a));
  ControlsMapping b = a;
  b.cameraSensitivity = 1.5;
  EXPECT_FALSE(a == b);
  ControlsMapping c = a;
  c.onscreenKeyboardEnabled = false;  // the last field counts too
  EXPECT_FALSE(a == c);
  // Goes through the stored form with a changed value, because a field that toMap or fromMap
  // forgot would come back as its default and a round trip of the defaults would not show it.
  Result<ControlsMapping> roundTrip = ControlsMapping::fromMap(rowOf(b.toMap()));
  ASSERT_TRUE(roundTrip.ok());
  EXPECT_EQ(roundTrip.value(), b);
  EXPECT_EQ(b.toMap().size(), 39u);  // the 31 fields, then the sources of the 8 buttons
  ControlsMapping d = a;
  d.gamepadButtonZoomIn = ButtonBinding::key(a.gamepadButtonZoomIn.code);  // the same number, of the keyboard
  EXPECT_FALSE(a == d);
  // The source has to survive storage. The number alone is still 104, and with no source beside it
  // that would read back as a binding of both kinds, not of the keyboard.
  Result<ControlsMapping> keyRoundTrip = ControlsMapping::fromMap(rowOf(d.toMap()));
  ASSERT_TRUE(keyRoundTrip.ok());
  EXPECT_EQ(keyRoundTrip.value(), d);
  // The default's number of both sources, detected as the gamepad's button alone.
  ControlsMapping e = a;
  e.gamepadButtonZoomIn = ButtonBinding::gamepad(a.gamepadButtonZoomIn.code);
  EXPECT_FALSE(a == e);
  // The same holds for the gamepad alone: if toMap left its source out, 104 would come back as
  // both and the pilot's detected choice would be widened.
  Result<ControlsMapping> padRoundTrip = ControlsMapping::fromMap(rowOf(e.toMap()));
  ASSERT_TRUE(padRoundTrip.ok());
  EXPECT_EQ(padRoundTrip.value(), e);
}

// A row as the station stored it before bindings named their source: the 31 columns and
// no source columns. Its numbers keep the meaning the pilot gave them: the letters a to n
// are also the gamepad's buttons of their numbers, and which the page's detection stored
// is not known, so they are both (102, stored for the left shoulder or for F, stays the
// left shoulder; F acts with it when it is no stick key); the gamepad's other buttons
// stay its buttons, and every number no gamepad reports is a key (the page stored a key
// pressed during detection by its id).
TEST(ControlsMapping, ARowStoredWithoutSourcesReadsEachNumberAsItsPilotMeantIt) {
  // Built from today's defaults by taking columns away, so a column added to the mapping later
  // also appears in this row and shows up in the count below.
  SqlRow old = rowOf(ControlsMapping::defaults().toMap());
  for (const QString& column : old.keys())
    if (column.endsWith(QLatin1String("_source"))) old.remove(column);
  // 39 columns less the 8 sources. If the suffix stopped matching, the cases would run on a row
  // that still names sources and would no longer test the old form.
  ASSERT_EQ(old.size(), 31);
  // The entries sit on the edges of the shared range: 97 and 110 are its first and last numbers,
  // the letters a and n, and read as both. One step outside, 96 belongs to the gamepad alone and
  // 111, the letter o, to the keyboard alone. -1 stands for no binding.
  const struct {
    qint64 stored;
    ButtonBinding read;
  } cases[] = {
      {102, ButtonBinding::both(102)},     // f, the left shoulder
      {97, ButtonBinding::both(97)},       // a, B
      {99, ButtonBinding::both(99)},       // c, X
      {110, ButtonBinding::both(110)},     // n, the start button
      {96, ButtonBinding::gamepad(96)},    // A
      {111, ButtonBinding::key('o')},
      {19, ButtonBinding::gamepad(19)},    // d-pad up
      {190, ButtonBinding::gamepad(190)},  // paddle 2
      {0, ButtonBinding::gamepad(0)},
      {122, ButtonBinding::key('z')},
      {'2', ButtonBinding::key('2')},
      {0x101000030LL, ButtonBinding::key(0x101000030LL)},  // F1
      {-1, ButtonBinding::none()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // A fresh copy for each case, so that only the manual attitude button differs from the old
    // row.
    SqlRow row = old;
    row.insert("gamepad_button_manual_attitude", c.stored);
    Result<ControlsMapping> r = ControlsMapping::fromMap(row);
    ASSERT_TRUE(r.ok()) << r.error()->format();
    EXPECT_EQ(r.value().gamepadButtonManualAttitude, c.read);
    // A button the case did not touch must be read by the same rule: 103, the letter g, lies
    // inside the shared range.
    EXPECT_EQ(r.value().gamepadButtonCameraMode, ButtonBinding::both(103));  // the default's, as stored
  }
}

// ---- FlightRules ----------------------------------------------------------------------

TEST(FlightRules, BoolFromDbCases) {
  // Numbers count as true when they are not zero, including -1 and 0.5. Text is trimmed and
  // compared without regard to case, and only "true" and "1" count, so "yes" is false. NULL and
  // blobs are false, even a blob holding the character 1. The function returns a plain bool, so
  // there is no failure to report for odd input.
  const std::vector<std::pair<QVariant, bool>> cases = {
      {1, true},
      {5, true},
      {qlonglong(-1), true},
      {0.5, true},
      {QString("true"), true},
      {QString("  TRUE \t"), true},
      {QString(" 1 "), true},
      {true, true},
      {0, false},
      {0.0, false},
      {QString("0"), false},
      {QString("false"), false},
      {QString("yes"), false},
      {QString(""), false},
      {QVariant(), false},
      {false, false},
      {QByteArray("1"), false},
  };
  // The type name is printed along with the value because several cases look alike as text, such
  // as the integer 0 and the text "0".
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(FlightRules::boolFromDb(value), expected) << value.toString().toStdString() << " " << value.typeName();
}

TEST(FlightRules, FromMapCases) {
  struct Case {
    const char* name;
    // A whole row and not an edit, since every column may be absent and a case needs to name only
    // those it is about.
    SqlRow row;
    bool ok;
    std::function<bool(const FlightRules&)> check;
  };
  // Absent and NULL columns both give the default, and the id falls back to 1. The distances and
  // times accept an integer but refuse text, even text that looks like a number. The geofence flag
  // is the exception: it is read as leniently as boolFromDb reads, so a blob switches it off
  // instead of failing the row.
  const std::vector<Case> cases = {
      {"only id 1 reads as defaults", {{"id", 1}}, true,
       [](const FlightRules& f) {
         return f.id == 1 && f.safetyGapMeters == 20.0 && f.defaultWaitSec == 300.0 && !f.enableGeofence &&
                f.warningDistanceMeters == 40.0 && f.updatedAt.isEmpty();
       }},
      {"empty row", {}, true, [](const FlightRules& f) { return f.id == 1 && f.safetyGapMeters == 20.0; }},
      {"NULLs take defaults",
       {{"safety_gap_meters", QVariant()}, {"updated_at", QVariant()}, {"enable_geofence", QVariant()}}, true,
       [](const FlightRules& f) { return f.safetyGapMeters == 20.0 && !f.enableGeofence && f.updatedAt.isEmpty(); }},
      {"integer 25 is 25.0", {{"safety_gap_meters", 25}}, true,
       [](const FlightRules& f) { return f.safetyGapMeters == 25.0; }},
      {"geofence text TRUE", {{"enable_geofence", QString(" True ")}}, true,
       [](const FlightRules& f) { return f.enableGeofence; }},
      {"geofence odd kind never fails", {{"enable_geofence", QByteArray("x")}}, true,
       [](const FlightRules& f) { return !f.enableGeofence; }},
      {"text 25 fails", {{"safety_gap_meters", QString("25")}}, false, nullptr},
      {"id as text fails", {{"id", QString("1")}}, false, nullptr},
      {"updated_at as integer fails", {{"updated_at", 3}}, false, nullptr},
      {"wait as text fails", {{"default_wait_sec", QString("x")}}, false, nullptr},
  };
  for (const auto& c : cases) {
    Result<FlightRules> r = FlightRules::fromMap(c.row);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(c.check(r.value())) << c.name;
    }
  }
}

// ---- GotoTargetRecord ---------------------------------------------------------------

TEST(GotoTargetRecord, FromMapCases) {
  // The latitude, longitude and altitude differ from one another, so columns swapped in writing or
  // in reading would break the round trip below.
  const GotoTargetRecord t{NodeAddress(0x12), 47.5, 8.25, 512.0};
  const SqlRow base = rowOf(t.toMap());
  ASSERT_TRUE(GotoTargetRecord::fromMap(base).ok());
  EXPECT_EQ(GotoTargetRecord::fromMap(base).value(), t);
  struct Case {
    Edit edit;
    bool ok;
  };
  // Coordinates and altitude take integers as well as reals, and a negative altitude is allowed.
  // The address takes integers only, so 1.0 is refused although it has no fraction. There are no
  // defaults: NULL and an absent column both fail.
  const std::vector<Case> cases = {
      {{"latitude", 47}, true},  {{"altitude", qlonglong(-3)}, true}, {{"latitude", QString("47.5")}, false},
      {{"altitude", QVariant()}, false}, {drop("longitude"), false},  {{"manet_address", 1.0}, false},
      {{"manet_address", QString("12")}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GotoTargetRecord::fromMap(edited(base, c.edit)).ok(), c.ok) << c.edit.column.toStdString();
}

// ---- Flight ---------------------------------------------------------------------------

TEST(Flight, FromMapCases) {
  // Written out by hand, so the test does not lean on how a flight is written. The empty ended_at
  // and the NULL distance are both acceptable as they stand, which leaves each refusal to the
  // edited column.
  const SqlRow base = {{"id", 4},
                       {"manet_address", 0x12},
                       {"started_at", QString("2024-03-01T10:20:30.123")},
                       {"ended_at", QString("")},
                       {"loaded_geo_fence_ids", QString("[1,2]")},
                       {"loaded_geo_fence_warning_distance_meters", QVariant()}};
  using Ids = std::vector<qint64>;
  struct Case {
    const char* name;
    Edit edit;
    bool ok;
    std::function<bool(const Flight&)> check;
  };
  // The content of the id list is read leniently, but its kind is not: an integer in the column
  // fails. From "[-2.7,null,true,[5]]" only -2 is kept, with the fraction cut toward zero, and
  // 1e300 is skipped because no 64-bit integer can hold it. Text that is no date gives no start
  // time, while an integer fails. The distance also accepts text with blanks around a number;
  // empty text means none, and "far" fails.
  const std::vector<Case> cases = {
      {"ids: numbers kept, real truncated, text skipped", {"loaded_geo_fence_ids", QString("[3, 7.9, \"x\"]")}, true,
       [](const Flight& f) { return f.loadedGeoFenceIds == Ids{3, 7}; }},
      {"ids: NULL is empty", {"loaded_geo_fence_ids", QVariant()}, true,
       [](const Flight& f) { return f.loadedGeoFenceIds.empty(); }},
      {"ids: not JSON is empty", {"loaded_geo_fence_ids", QString("[1,")}, true,
       [](const Flight& f) { return f.loadedGeoFenceIds.empty(); }},
      {"ids: an object is empty", {"loaded_geo_fence_ids", QString("{\"a\":1}")}, true,
       [](const Flight& f) { return f.loadedGeoFenceIds.empty(); }},
      {"ids: negative real truncates toward zero", {"loaded_geo_fence_ids", QString("[-2.7,null,true,[5]]")}, true,
       [](const Flight& f) { return f.loadedGeoFenceIds == Ids{-2}; }},
      {"ids: beyond 64 bits skipped", {"loaded_geo_fence_ids", QString("[1e300,8]")}, true,
       [](const Flight& f) { return f.loadedGeoFenceIds == Ids{8}; }},
      {"ids: integer column value fails", {"loaded_geo_fence_ids", 3}, false, nullptr},
      {"started empty: none", {"started_at", QString("")}, true, [](const Flight& f) { return !f.startedAt; }},
      {"started NULL: none", {"started_at", QVariant()}, true, [](const Flight& f) { return !f.startedAt; }},
      {"started bad text: none", {"started_at", QString("yesterday")}, true,
       [](const Flight& f) { return !f.startedAt; }},
      {"started parsed", {"started_at", QString("2024-03-01T10:20:30.123456")}, true,
       [](const Flight& f) {
         // The text carries 123456 microseconds, but QDateTime holds whole milliseconds, so 123 is
         // what can be compared. The presence check comes first because an absent time cannot be
         // dereferenced.
         return f.startedAt && *f.startedAt == QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 123), Qt::LocalTime);
       }},
      {"started as integer fails", {"started_at", 5}, false, nullptr},
      {"distance NULL: none", {"loaded_geo_fence_warning_distance_meters", QVariant()}, true,
       [](const Flight& f) { return !f.loadedGeoFenceWarningDistanceMeters; }},
      {"distance integer", {"loaded_geo_fence_warning_distance_meters", 12}, true,
       [](const Flight& f) { return f.loadedGeoFenceWarningDistanceMeters == 12.0; }},
      {"distance numeric text", {"loaded_geo_fence_warning_distance_meters", QString(" 12.5 ")}, true,
       [](const Flight& f) { return f.loadedGeoFenceWarningDistanceMeters == 12.5; }},
      {"distance empty text: none", {"loaded_geo_fence_warning_distance_meters", QString("")}, true,
       [](const Flight& f) { return !f.loadedGeoFenceWarningDistanceMeters; }},
      {"distance blob: none", {"loaded_geo_fence_warning_distance_meters", QByteArray("1")}, true,
       [](const Flight& f) { return !f.loadedGeoFenceWarningDistanceMeters; }},
      {"distance non-numeric text fails", {"loaded_geo_fence_warning_distance_meters", QString("far")}, false, nullptr},
      {"id missing fails", drop("id"), false, nullptr},
      {"id as text fails", {"id", QString("4")}, false, nullptr},
      {"address NULL fails", {"manet_address", QVariant()}, false, nullptr},
      {"ended NULL is fine", {"ended_at", QVariant()}, true, [](const Flight& f) { return f.id == FlightId{4}; }},
      {"ended as integer fails", {"ended_at", 0}, false, nullptr},
  };
  for (const auto& c : cases) {
    Result<Flight> r = Flight::fromMap(edited(base, c.edit));
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(c.check(r.value())) << c.name;
    }
  }
}

TEST(Flight, IdsJsonIsAscendingWithoutBlanksAndIdTextForm) {
  EXPECT_EQ(Flight::geoFenceIdsJson({7, 3}), "[3,7]");
  EXPECT_EQ(Flight::geoFenceIdsJson({}), "[]");
  // The order is by number, not by text: sorted as text, 10 would come before 2.
  EXPECT_EQ(Flight::geoFenceIdsJson({-1, 10, 2}), "[-1,2,10]");
  EXPECT_EQ(FlightId{42}.toString(), "FlightId(value: 42)");
  EXPECT_EQ(FlightId{1}, FlightId{1});
  EXPECT_FALSE(FlightId{1} == FlightId{2});
}

// ---- Date-time text -----------------------------------------------------------------

TEST(DateTimeText, WritesMillisecondsAndMicrosecondsOnlyWhenNotZero) {
  QDateTime local(QDate(2024, 1, 2), QTime(3, 4, 5, 60), Qt::LocalTime);
  // The time point is counted from the epoch while the expected text is local time, so the test
  // holds in whatever zone the machine runs.
  TimePoint base{std::chrono::milliseconds(local.toMSecsSinceEpoch())};
  EXPECT_EQ(isoLocalText(base), "2024-01-02T03:04:05.060");
  // 60 ms and 7 µs make 60007 µs, written as six digits with leading zeros. Without the 7 µs only
  // the three digits 060 are written.
  EXPECT_EQ(isoLocalText(base + Micros(7)), "2024-01-02T03:04:05.060007");
  EXPECT_EQ(isoLocalText(local), "2024-01-02T03:04:05.060");
}

TEST(DateTimeText, ParsesIso8601Forms) {
  const QDateTime at(QDate(2024, 1, 2), QTime(3, 4, 5, 123), Qt::LocalTime);
  struct Case {
    QString text;
    std::optional<QDateTime> expected;
  };
  // Digits past the millisecond are cut, not rounded: ",1239" gives 123, where rounding would give
  // 124; a comma serves as well as a point. Text without a zone is local time, and a date alone is
  // its midnight. With an offset the instant is moved: 05:04:05+02:00 is 03:04:05 UTC. Dates the
  // calendar lacks and text left over after the time are refused.
  const std::vector<Case> cases = {
      {"2024-01-02T03:04:05.123", at},
      {"2024-01-02T03:04:05.123456", at},
      {"2024-01-02 03:04:05,1239", at},
      {"2024-01-02T03:04:05", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime)},
      {"2024-01-02", QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::LocalTime)},
      {"20240102T0304", QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::LocalTime)},
      {"2024-01-02T03:04:05Z", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)},
      {"2024-01-02T05:04:05+02:00", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)},
      {"2024-13-02T03:04:05", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-01-02T25:00:00", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"2024-01-02T03:04:05.123 trailing", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parseIsoDateTime(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text.toStdString();
    if (got) {
      // Compares instants, so the test does not fix whether the parser hands back a local or a UTC
      // QDateTime.
      EXPECT_EQ(got->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text.toStdString();
    }
  }
}

// A local time the clock skipped, stored before the machine's zone changed (or by a
// machine in another zone): read as the instant the clock shows as far past the gap as
// the text is into it, never refused. Under real zones of the system's database.
TEST(DateTimeText, ALocalTimeInADaylightSavingGapReadsPastTheGap) {
  struct Case {
    const char* zone;
    const char* text;
    const char* shownLocal;  // what the local clock shows for the instant read
    // Pins the instant itself, since the local text alone could not tell apart two instants that
    // show the same clock time.
    const char* utc;
  };
  // In Berlin the clock jumps from 02:00 to 03:00, so 02:30 is 30 minutes into the gap and reads
  // as 03:30, which at UTC+2 is 01:30 UTC. On Lord Howe it jumps from 02:00 to 02:30: 02:15 is 15
  // minutes in and reads as 02:45, which at UTC+11 is 15:45 UTC the day before. Adding a fixed
  // hour would be wrong there.
  const Case cases[] = {
      {"Europe/Berlin", "2025-03-30T02:30:00.000", "2025-03-30T03:30:00.000", "2025-03-30T01:30:00.000Z"},
      {"Europe/Berlin", "2025-03-30T02:00:00.000", "2025-03-30T03:00:00.000", "2025-03-30T01:00:00.000Z"},
      {"Europe/Berlin", "2025-03-30T02:59:59.999123", "2025-03-30T03:59:59.999", "2025-03-30T01:59:59.999Z"},
      {"America/New_York", "2025-03-09T02:30:00.000", "2025-03-09T03:30:00.000", "2025-03-09T07:30:00.000Z"},
      // A gap of half an hour.
      {"Australia/Lord_Howe", "2025-10-05T02:15:00.000", "2025-10-05T02:45:00.000", "2025-10-04T15:45:00.000Z"},
      // Around the gap nothing moves; the autumn's twice-shown hour reads as one of its two.
      {"Europe/Berlin", "2025-03-30T01:59:59.000", "2025-03-30T01:59:59.000", "2025-03-30T00:59:59.000Z"},
      {"Europe/Berlin", "2025-03-30T03:00:00.000", "2025-03-30T03:00:00.000", "2025-03-30T01:00:00.000Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    // Must stand before the parse and last through the checks, because toLocalTime and
    // isoLocalText depend on the local zone just as the parser does.
    ScopedTimeZone zone(c.zone);
    // The skip ends the whole test, including the remaining zones and the autumn check after the
    // loop.
    if (!zone.available()) GTEST_SKIP() << zone.missing();
    const std::optional<QDateTime> read = parseIsoDateTime(QString::fromLatin1(c.text));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->toLocalTime().toString(Qt::ISODateWithMs), QString::fromLatin1(c.shownLocal));
    EXPECT_EQ(read->toUTC().toString(Qt::ISODateWithMs), QString::fromLatin1(c.utc));
    // Writing the value again gives the shifted time, so a text from inside the gap does not come
    // back as it was stored.
    EXPECT_EQ(isoLocalText(*read), QString::fromLatin1(c.shownLocal));
  }
  // Needs no check that the zone is available: the loop has already used it and would have skipped
  // the test.
  ScopedTimeZone berlin("Europe/Berlin");
  const std::optional<QDateTime> twice = parseIsoDateTime(QStringLiteral("2025-10-26T02:30:00.000"));
  ASSERT_TRUE(twice.has_value());
  // 02:30 is shown twice that night, at 00:30 UTC and again at 01:30 UTC. Either reading is
  // accepted, so only the local text is compared.
  EXPECT_EQ(twice->toLocalTime().toString(Qt::ISODate), QStringLiteral("2025-10-26T02:30:00"));
}

// ---- Data protection and RegisteredDrone -------------------------------------------

TEST(FileDataProtector, SealsWithAPrivateKeyFileAndDetectsTampering) {
  QTemporaryDir dir;
  auto protector = makePlatformDataProtector(dir.path());
  const QByteArray secret("00112233445566778899aabbccddeeff");
  Result<QString> a = protector->seal(secret);
  Result<QString> b = protector->seal(secret);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(DataProtector::isSealed(a.value()));
  EXPECT_NE(a.value(), b.value());  // a fresh nonce each time
  EXPECT_FALSE(a.value().contains(QString::fromLatin1(secret)));
  QFileInfo key(dir.filePath("data-protection.key"));
  ASSERT_TRUE(key.exists());
  // Takes away the owner's read and write bits, under both names Qt reports them by, and expects
  // nothing to remain: no execute bit and no access for the group or others.
  EXPECT_EQ(key.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFileDevice::Permissions());
  EXPECT_EQ(key.size(), 32);

  // A new protector on the same folder reads the same key.
  auto again = makePlatformDataProtector(dir.path());
  // Opened by a second protector, so the key has to come from the file and not from the memory of
  // the one that sealed.
  Result<QByteArray> opened = again->unseal(a.value());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value(), secret);

  QString tampered = a.value();
  // Picks B when the character is already A, so the text is sure to change. The altered value must
  // be refused, not opened to different bytes.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(again->unseal(tampered).ok());
  // Values that carry the prefix but no usable body must come back as failures too, whether the
  // body cannot be decoded or is empty.
  EXPECT_FALSE(again->unseal("sealed:v1:!!notbase64").ok());
  EXPECT_FALSE(again->unseal("sealed:v1:").ok());

  QTemporaryDir other;
  // This folder holds no key file, so the value has nothing to be opened with.
  EXPECT_FALSE(makePlatformDataProtector(other.path())->unseal(a.value()).ok());
}

TEST(FileDataProtector, RefusesAKeyFileOthersCanReadOrACorruptOne) {
  struct Case {
    QByteArray content;
    QFileDevice::Permissions permissions;
  };
  // Each case has one fault. The first two have the right length of 32 bytes but one read
  // permission too many; the last two have the right permissions but are one byte short or long.
  const std::vector<Case> cases = {
      {QByteArray(32, 'k'), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
      {QByteArray(32, 'k'), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther},
      {QByteArray(31, 'k'), QFile::ReadOwner | QFile::WriteOwner},
      {QByteArray(33, 'k'), QFile::ReadOwner | QFile::WriteOwner},
  };
  for (const auto& c : cases) {
    QTemporaryDir dir;
    QFile f(dir.filePath("data-protection.key"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    // Closed before the protector looks at it, so that the bytes are in the file and not still in
    // the buffer.
    f.close();
    ASSERT_TRUE(f.setPermissions(c.permissions));
    Result<QString> sealed = makePlatformDataProtector(dir.path())->seal("abc");
    ASSERT_FALSE(sealed.ok());
    // The file is filled with the letter k, so a run of them in the message would mean that the
    // error repeats key material, which could then end up in a log.
    EXPECT_EQ(sealed.error()->format().find("kkkk"), std::string::npos);
  }
}

// A crash between making the key file and writing it could leave it empty; an empty file
// holds no key, so nothing sealed can depend on it: it is replaced. The file is never
// seen holding less than a whole key, and no temporary file is left beside it.
TEST(FileDataProtector, AnEmptyKeyFileIsReplacedByAWholeKey) {
  QTemporaryDir dir;
  const QString path = dir.filePath("data-protection.key");
  QFile empty(path);
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // Permissions are made right so that emptiness is all that sets this file apart from a good one.
  // A wrong permission would be a reason for refusal of its own.
  ASSERT_TRUE(empty.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

  Result<QString> sealed = makePlatformDataProtector(dir.path())->seal("abc");
  ASSERT_TRUE(sealed.ok()) << sealed.error()->format();
  QFileInfo key(path);
  EXPECT_EQ(key.size(), 32);
  EXPECT_EQ(key.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFileDevice::Permissions());
  // A new protector must open the value, which shows that the key written to disk is the one used
  // for sealing.
  Result<QByteArray> opened = makePlatformDataProtector(dir.path())->unseal(sealed.value());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value(), "abc");
  // Hidden files are listed as well, because a temporary file whose name starts with a dot would
  // otherwise go unnoticed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"data-protection.key"});
}

// Unsealing needs the key that sealed: without a key file there is nothing to open with,
// and making a new key then would only stand in the way of putting the old one back.
TEST(FileDataProtector, UnsealingWithoutAKeyFileFailsAndMakesNone) {
  QTemporaryDir sealer;
  Result<QString> sealed = makePlatformDataProtector(sealer.path())->seal("abc");
  ASSERT_TRUE(sealed.ok());
  QTemporaryDir dir;
  auto protector = makePlatformDataProtector(dir.path());
  EXPECT_FALSE(protector->unseal(sealed.value()).ok());
  // A failed unseal must leave the folder as it was, so that the old key can be copied to this
  // path.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("data-protection.key")));

  // The key file put back: the value opens again.
  ASSERT_TRUE(QFile::copy(sealer.filePath("data-protection.key"), dir.filePath("data-protection.key")));
  // Set explicitly, since a key file that others can read is refused and the copy would then fail
  // for another reason.
  ASSERT_TRUE(QFile::setPermissions(dir.filePath("data-protection.key"), QFile::ReadOwner | QFile::WriteOwner));
  // The same protector that failed before must now succeed, so it may not hold on to the earlier
  // lack of a key.
  Result<QByteArray> opened = protector->unseal(sealed.value());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value(), "abc");
}

TEST(RegisteredDrone, FromMapCases) {
  QTemporaryDir dir;
  auto protector = makePlatformDataProtector(dir.path());
  const RegisteredDrone drone{"0a1b2c3d", NodeAddress(0x21000001),
                              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::LocalTime)};
  // Writing takes the protector and can fail, because the key is sealed on the way into its column
  // and does not appear there in plain form.
  Result<SqlColumns> columns = drone.toMap(*protector);
  ASSERT_TRUE(columns.ok());
  ASSERT_EQ(columns->size(), 3u);
  EXPECT_EQ(columns->at(0).first, "encryption_key");
  EXPECT_EQ(columns->at(1).first, "manet_address");
  EXPECT_EQ(columns->at(2).first, "created_at");
  EXPECT_TRUE(DataProtector::isSealed(columns->at(0).second.toString()));
  EXPECT_EQ(columns->at(2).second.toString(), "2024-05-06T07:08:09.010");
  const SqlRow base = rowOf(columns.value());

  struct Case {
    const char* name;
    Edit edit;
    bool ok;
    QString key;
  };
  // A key stored as plain hexadecimal is still accepted and keeps its letter case; other text, and
  // a sealed form with a different prefix, is refused. Unlike a flight's start time, created_at
  // must be readable, so "06/05/2024" fails the row. The first case writes the time the row
  // already holds, which leaves the row unchanged and tests the plain round trip.
  const std::vector<Case> cases = {
      {"sealed key is unsealed", {"created_at", QString("2024-05-06T07:08:09.010")}, true, "0a1b2c3d"},
      {"plain hexadecimal key is the key", {"encryption_key", QString("DEADbeef00")}, true, "DEADbeef00"},
      {"neither sealed nor hexadecimal", {"encryption_key", QString("not a key")}, false, {}},
      {"empty key", {"encryption_key", QString("")}, false, {}},
      {"another system's sealed form", {"encryption_key", QString("sealed:dpapi:AAAA")}, false, {}},
      {"key NULL", {"encryption_key", QVariant()}, false, {}},
      {"created_at not ISO 8601", {"created_at", QString("06/05/2024")}, false, {}},
      {"created_at NULL", {"created_at", QVariant()}, false, {}},
      {"address as text", {"manet_address", QString("1")}, false, {}},
      {"address missing", drop("manet_address"), false, {}},
  };
  for (const auto& c : cases) {
    Result<RegisteredDrone> r = RegisteredDrone::fromMap(edited(base, c.edit), *protector);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(r->encryptionKey, c.key) << c.name;
    EXPECT_EQ(r->nodeAddress, drone.nodeAddress);
    // Holds for both accepted cases because neither changes the address or the time. The 10 ms in
    // the drone's time also shows that milliseconds survive storage.
    EXPECT_EQ(r->createdAt, drone.createdAt);
  }
}

}  // namespace
