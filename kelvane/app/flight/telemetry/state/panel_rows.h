#pragma once
// The rows of the all-telemetry panel's ten sections, as plain values built from the
// latest messages (plain functions over the holders' value types). The panel's models show these rows; a section rebuilds
// its rows from its own inputs only, and the models tell the view only the rows that
// differ.
//
// Labels are in English; a row says whether its label is translated (the labels that
// read the same in every language are not).

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/app/aircraft_state/telemetry_quality.h"

namespace panel {

// Colours with a meaning in every section.
inline constexpr uint32_t kGreen = 0xFF00AA44;
inline constexpr uint32_t kRed = 0xFFFF4444;
inline constexpr uint32_t kAmber = 0xFFFFAA00;
inline constexpr uint32_t kAccent = 0xFF00AAFF;
inline constexpr uint32_t kNoDot = 0;  // an empty status cell

enum class RowKind {
  loading,      // the spinner
  placeholder,  // `text`: "No data", "Waiting for data…", "No sensors reported"...
  value,        // `label` at the left, `text` at the right
  sensorHeader, // NAME ONLN WARN RDY CAL
  sensor,       // `text` the name column; `dots` ONLN, WARN, RDY, CAL (kNoDot: empty)
  caption,      // `label`: "Devices" / "Services"
  device,       // `dots[0]` and `text` (the name or "(unnamed)")
  card,         // `label` the header, `dots[0]` the dot and border colour, `lines` below
                // (see cardHeadingLines), and `pairs` (label, value) rows under it
};

struct Row {
  RowKind kind = RowKind::value;
  std::string label{};
  bool translateLabel = true;
  int labelArg = -1;  // >= 0: the label is a pattern whose %1 is this number
  std::string text{};
  bool translateText = false;
  std::vector<uint32_t> dots{};
  std::vector<std::string> lines{};
  std::vector<std::pair<std::string, std::string>> pairs{};
  bool operator==(const Row&) const = default;
};
using Rows = std::vector<Row>;

Row loadingRow();
Row placeholderRow(std::string text);
Row valueRow(std::string label, std::string value, bool translateLabel = true);

// Which of a card's lines is its heading line (drawn dimmer than the lines under it), in
// the order of `lines`: the first line, whichever it is (the addresses of an interface,
// else its radio line).
std::vector<bool> cardHeadingLines(const Row& card);

// The common pattern for a value that arrives asynchronously: the spinner while it is
// loading, "No data" after an error, else rows(value). Sections whose texts read the same
// in every language (TRAFFIC, PEER STATS) keep "No data" untranslated.
template <typename T>
Rows asyncRows(const AsyncValue<T>& value, const std::function<Rows(const T&)>& rows, bool translateNoData = true) {
  if (value.isLoading() || (!value.hasError() && !value.hasValue())) return {loadingRow()};
  if (value.hasError() || !value.hasValue()) {
    Row noData = placeholderRow(QT_TRANSLATE_NOOP("TelemetryPanel", "No data"));
    noData.translateText = translateNoData;
    return {noData};
  }
  return rows(*value.valueOrNull());
}

Rows signalRows(const TelemetryQualityStats& quality);
Rows batteryRows(const VehicleStatus& status);
Rows gnssRows(const VehicleStatus& status);
Rows motorsRows(const VehicleStatus& status);
// The status used is the latest received (null before any): its bits describe the
// entries by position; positions from 32 on (8 on for devices and services) read clear.
Rows sensorsRows(const VehicleDevicesDescription& description, const VehicleDevicesStatus* status);
Rows devicesRows(const VehicleDevicesDescription& description, const VehicleDevicesStatus* status);
// A radio record that does not decode leaves its line out; reportError is called with
// the decoder's error text.
Rows networkRows(const NetworkStatus& status, const std::function<void(const std::string&)>& reportError);
Rows trafficRows(const UdpTrafficStats& traffic);
Rows videoGateRows(const std::vector<VideoStreamStats>& streams);
Rows peerStatsRows(const PeerStats& stats);

// Logs each distinct decoding error once for the life of the section (a malformed record
// repeats at every message; the log needs it once).
class ErrorOnce {
 public:
  // True the first time this text is seen.
  bool first(const std::string& text) { return _seen.insert(text).second; }

 private:
  std::set<std::string> _seen;
};

}  // namespace panel
