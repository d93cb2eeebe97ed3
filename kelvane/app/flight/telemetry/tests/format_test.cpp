// The read-out texts as tables of the examples the screens must show, each row one
// value and the exact text a pilot reads.
#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane/app/flight/telemetry/format/link_format.h"
#include "kelvane/app/flight/telemetry/format/telemetry_format.h"

namespace tf = telemetry_format;
using namespace std::chrono_literals;

namespace {

// Both fields are set by position in the tables, so the formatter's output comes first and the
// literal text second.
struct TextCase {
  std::string shown;
  std::string expected;
};

// EXPECT_EQ goes on after a mismatch, so one run reports each wrong row of a table. A failure
// points at this loop, and the two printed texts tell which row it was.
void expectRows(const std::vector<TextCase>& rows) {
  for (const auto& row : rows) EXPECT_EQ(row.shown, row.expected);
}

// 0.25 is exact in binary, so it is a true tie: rounding half to even would give 0.2, and the row
// wants 0.3. -0.04 rounds to zero and must lose its sign. 999.5 carries into a fourth digit, and
// 1e15 must be written out in full rather than with an exponent.
TEST(TelemetryFormat, FixedRoundsHalfAwayFromZeroWithoutNegativeZero) {
  expectRows({
      {tf::fixed(-1.26, 1), "-1.3"},
      {tf::fixed(12.5 * 3.6, 1), "45.0"},
      {tf::fixed(0.25, 1), "0.3"},
      {tf::fixed(-0.25, 1), "-0.3"},
      {tf::fixed(2.45, 1), "2.5"},
      {tf::fixed(-0.04, 1), "0.0"},
      {tf::fixed(1234.0 / 1000, 2), "1.23"},
      {tf::fixed(999.5, 0), "1000"},
      {tf::fixed(1e15, 1), "1000000000000000.0"},
  });
}

TEST(TelemetryFormat, PointDecimalsUnderACommaLocale) {
  // The process may run under a locale whose decimal mark is a comma.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    // A null result means the locale was not set and the old one still holds, so skipping here
    // leaves nothing to put back.
    GTEST_SKIP() << "the de_DE.UTF-8 locale is missing (scripts/install-deps.sh generates it)";
  }
  // Formatting that follows the C locale would give "25,5" here.
  EXPECT_EQ(tf::fixed(25.5, 1), "25.5");
  EXPECT_EQ(tf::total(1048576), "1.0 MB");
  // The locale belongs to the whole process, so it is put back for the tests that run later. The
  // checks above are EXPECT and not ASSERT, so a failure still reaches this line.
  std::setlocale(LC_ALL, "C");
}

// The padding goes on the left and counts the sign and the point: "-1.3" has four characters and
// gets one space. Five is a minimum width, so "123456.7" keeps its eight characters. A false third
// argument gives the dashes even when there is a value, as with 45.0.
TEST(TelemetryFormat, BoxValuesArePaddedToFiveAndDashedWhenUnknownOrOffline) {
  expectRows({
      {tf::boxValue(-1.26, 1, true), " -1.3"},
      {tf::boxValue(12.5 * 3.6, 1, true), " 45.0"},
      {tf::boxValue(100, 0, true), "  100"},
      {tf::boxValue(2550 / 100.0, 1, true), " 25.5"},
      {tf::boxValue(-310 / 100.0, 1, true), " -3.1"},
      {tf::boxValue(123456.7, 1, true), "123456.7"},
      {tf::boxValue(std::nullopt, 1, true), "   --"},
      {tf::boxValue(45.0, 1, false), "   --"},
  });
}

// A source code without a name, here 0 and 9, leaves the brackets empty instead of failing.
TEST(TelemetryFormat, AltitudeLabelNamesTheSource) {
  expectRows({
      {tf::altitudeLabel(0), "ALT()"},
      {tf::altitudeLabel(1), "ALT(GND RNG)"},
      {tf::altitudeLabel(2), "ALT(ELL)"},
      {tf::altitudeLabel(3), "ALT(GND)"},
      {tf::altitudeLabel(9), "ALT()"},
  });
}

// A missing or negative time gives an empty text. Fractions of a second are cut, not rounded: 59
// min 59.999 s stays "59:59". The hours appear from 3600 s without a leading zero, and they run on
// past a day, as 100 h shows.
TEST(TelemetryFormat, FlightElapsed) {
  expectRows({
      {tf::flightElapsed(std::nullopt), ""},
      {tf::flightElapsed(-1s), ""},
      {tf::flightElapsed(0s), "00:00"},
      {tf::flightElapsed(59min + 59s + 999ms), "59:59"},
      {tf::flightElapsed(3600s), "1:00:00"},
      {tf::flightElapsed(36000s), "10:00:00"},
      {tf::flightElapsed(100h + 5min + 7s), "100:05:07"},
  });
}

// The unit changes at 1000: below it whole metres, from there kilometres with two decimals, so
// 1234 reads "1.23 km".
TEST(TelemetryFormat, DistanceAndHomeBadge) {
  expectRows({
      {tf::distance(640), "640 m"},
      {tf::distance(999), "999 m"},
      {tf::distance(999.4), "999 m"},
      {tf::distance(1000), "1.00 km"},
      {tf::distance(1234), "1.23 km"},
      {tf::distance(1250), "1.25 km"},
      {tf::distance(0), "0 m"},
      {tf::degreeLabel(0), "0°"},
      {tf::degreeLabel(330), "330°"},
  });
}

// Codes 9, 11 and 255 all read "NONE", so a number outside the named modes still gives a text. The
// zoom comes in hundredths: 1234 is 12.34 and shows as "12.3".
TEST(TelemetryFormat, ModeNamesAndZoom) {
  const std::vector<std::pair<int, std::string>> modes{
      {0, "IDLE"}, {1, "ATT"},    {2, "ALT"},  {3, "POS"},  {4, "DESCEND"}, {5, "LAND"}, {6, "RTH"},
      {7, "AUTO"}, {8, "FOLLOW"}, {9, "NONE"}, {10, "GOTO"}, {11, "NONE"},   {255, "NONE"}};
  // The code is added to the message because several codes share the text "NONE".
  for (const auto& [mode, name] : modes) EXPECT_EQ(tf::modeName(mode), name) << mode;
  expectRows({{tf::zoomFactor(250), "2.5"}, {tf::zoomFactor(100), "1.0"}, {tf::zoomFactor(1234), "12.3"}});
}

// Accuracy comes in millimetres, with 65535 standing for unknown. From 1000 up it reads in metres,
// below that in whole centimetres: 16 is 1.6 cm and shows "2 cm", and 999 is 99.9 cm and shows
// "100 cm". Of the eight flag bits only the lower six have names, so 0xFF lists six.
TEST(TelemetryFormat, PanelValues) {
  expectRows({
      {tf::percent(std::nullopt), "--"},
      {tf::percent(97.25), "97.3 %"},
      {tf::percent(100), "100.0 %"},
      {tf::accuracy(65535), "--"},
      {tf::accuracy(1234), "1.2 m"},
      {tf::accuracy(1000), "1.0 m"},
      {tf::accuracy(999), "100 cm"},
      {tf::accuracy(16), "2 cm"},
      {tf::accuracy(0), "0 cm"},
      {BatteryFlagsBrief(0).toString(), "{}"},
      {BatteryFlagsBrief(0b100001).toString(), "{hot | warning}"},
      {BatteryFlagsBrief(0xFF).toString(), "{hot | cold | internal_error | misusage | charge | warning}"},
  });
}

// The panel shows the generated names; these are the texts its rows expect.
TEST(TelemetryFormat, EnumerationTexts) {
  // A number that matches no enumerator prints as unknown(n) and keeps its value readable:
  // GnssSolutionType has no name for 1, so it gives "unknown(1)".
  expectRows({
      {toString(GnssSolutionType::none), "none"},
      {toString(GnssSolutionType::rtk_fix), "rtk_fix"},
      {toString(GnssSolutionType(1)), "unknown(1)"},
      {toString(GnssAttMode::mode_float), "mode_float"},
      {toString(GnssAttMode(7)), "unknown(7)"},
      {toString(SensorType(4)), "baro"},
      {toString(SensorType(6)), "range_sensor"},
      {toString(SensorType(8)), "unknown(8)"},
      {toString(NetworkInterfaceType::eth), "eth"},
      {toString(NetworkInterfaceType(6)), "unknown(6)"},
  });
}

// The length of the byte string alone picks the form: 4 bytes give dotted decimals, 16 give
// hexadecimal groups, 6 give a hardware address, and none gives an empty text.
TEST(LinkFormat, IpAddresses) {
  std::vector<uint8_t> v6(16, 0);
  // The bytes join in pairs: 0x20 and 0x01 make "2001", while 0x0d and 0xb8 make "db8" without its
  // leading zero. The run of zero groups is written out and not shortened to "::".
  v6[0] = 0x20, v6[1] = 0x01, v6[2] = 0x0d, v6[3] = 0xb8, v6[15] = 0x01;
  const std::vector<uint8_t> v4{192, 168, 1, 20};
  const std::vector<uint8_t> mac{0x00, 0x1a, 0x2b, 0xff, 0x04, 0x5c};
  expectRows({
      {tf::ipAddress(v4), "192.168.1.20"},
      {tf::ipAddress(v6), "2001:db8:0:0:0:0:0:1"},
      {tf::ipAddress(mac), "00:1a:2b:ff:04:5c"},
      {tf::ipAddress({}), ""},
  });
}

TEST(LinkFormat, TotalsRatesBitratesRoundtripsNodes) {
  // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
  const int64_t tb = int64_t(1) << 40;
  expectRows({
      {tf::total(512), "0.5 KB"},
      {tf::total(1048576), "1.0 MB"},
      {tf::total(1048575), "1024.0 KB"},
      {tf::total(5 * tb), "5.0 TB"},
      {tf::total(1024 * tb), "1024.0 TB"},
      {tf::total(0), "0.0 KB"},
      {tf::rate(2048), "2.0 KB"},
      {tf::rate(0), "0.0 KB"},
      {tf::bitrate(999999), "1000 kbit/s"},
      {tf::bitrate(1000000), "1.0 Mbit/s"},
      {tf::bitrate(0), "--"},
      {tf::roundtrip(0), "--"},
      {tf::roundtrip(12345), "12.3 ms"},
      {tf::nodeAddress(285212706), "0x11000022"},
      {tf::nodeAddress(255), "0x000000FF"},
  });
}

// Taking the record as a Serializable lets one helper serve both radio types. With a null record
// specific_data is left as a new NetworkInterface has it.
NetworkInterface interfaceWith(NetworkInterfaceType type, const Serializable* record) {
  NetworkInterface interface;
  interface.interface_type = type;
  interface.exists = 1;
  if (record) interface.specific_data = serializeToBytes(*record);
  return interface;
}

// The interface type decides how the bytes are read, so the Wi-Fi record under eth gives an empty
// line. A Wi-Fi interface without a record is empty too and not an error. The frequency comes in
// hertz: 5180000000 reads "5180.0 MHz".
TEST(LinkFormat, RadioLines) {
  const WifiStats wifi(30, -60, 54000000, 5180000000.0);
  const LteStats lte(12, -85, "B20");
  // A failed decode becomes the text "error", so it shows up as a mismatch in the table instead of
  // reading a value that is not there.
  auto text = [](const NetworkInterface& i) {
    auto line = tf::radioLine(i);
    return line.ok() ? *line : std::string("error");
  };
  expectRows({
      {text(interfaceWith(NetworkInterfaceType::wifi, &wifi)), "SNR 30 dB  RSSI -60 dBm  5180.0 MHz"},
      {text(interfaceWith(NetworkInterfaceType::lte, &lte)), "SNR 12 dB  RSSI -85 dBm  B20"},
      {text(interfaceWith(NetworkInterfaceType::eth, &wifi)), ""},
      {text(interfaceWith(NetworkInterfaceType::wifi, nullptr)), ""},
  });
  // Three bytes are too few for a Wi-Fi record. Unlike a missing record, a cut one must be
  // reported as an error.
  NetworkInterface tooShort = interfaceWith(NetworkInterfaceType::wifi, &wifi);
  tooShort.specific_data.resize(3);
  auto line = tf::radioLine(tooShort);
  // ASSERT stops the test here because the next line may read the error only when the result has
  // failed.
  ASSERT_FALSE(line.ok());
  EXPECT_FALSE(line.error()->format().empty());
}

}  // namespace
