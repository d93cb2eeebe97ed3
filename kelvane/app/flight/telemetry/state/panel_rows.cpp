/*
 * Turns the latest telemetry messages into lists of plain rows, with one builder per panel
 * section. Builders keep no state and return a fresh list at each call, so the caller can compare
 * it with the previous one to find what changed. Texts meant for translation are stored as their
 * English source with a flag beside them, and the lookup happens when the model is read. Sections
 * with nothing to list return a single placeholder row in place of an empty list.
 */
#include "kelvane/app/flight/telemetry/state/panel_rows.h"

#include <algorithm>
#include <cctype>

#include <QtGlobal>

#include "kelvane/app/flight/telemetry/format/link_format.h"
#include "kelvane/app/flight/telemetry/format/telemetry_format.h"

namespace panel {

namespace tf = telemetry_format;

// Marks a text of the panel for translation (context "TelemetryPanel"); the models translate it.
// Spelled out at each use: the catalogue's extractor does not expand macros.

Row loadingRow() { return Row{.kind = RowKind::loading}; }

// The text has to be a string marked for translation, because the flag set here makes the model
// look it up in the catalogue. asyncRows clears the flag afterwards for sections that keep their
// "No data" in English.
Row placeholderRow(std::string text) {
  return Row{.kind = RowKind::placeholder, .text = std::move(text), .translateText = true};
}

// Only the label can be translated: translateText keeps its default of false, so numbers and units
// reach the view as they were formatted.
Row valueRow(std::string label, std::string value, bool translateLabel) {
  return Row{.kind = RowKind::value, .label = std::move(label), .translateLabel = translateLabel, .text = std::move(value)};
}

// The result has one entry per line. A card without lines gives an empty list, and front() is not
// called then, since it is undefined on an empty vector.
std::vector<bool> cardHeadingLines(const Row& card) {
  std::vector<bool> heading(card.lines.size(), false);
  if (!heading.empty()) heading.front() = true;
  return heading;
}

Rows signalRows(const TelemetryQualityStats& quality) {
  // The placeholder needs both directions to be missing. With one of them known, both rows appear
  // and tf::percent formats the missing one too.
  if (!quality.toDroneQuality && !quality.fromDroneQuality) {
    return {placeholderRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Waiting for data…"))};
  }
  return {valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "To drone"), tf::percent(quality.toDroneQuality)),
          valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "From drone"), tf::percent(quality.fromDroneQuality))};
}

// The raw integers are scaled by floating-point divisors, because an integer division would drop
// the decimals: bat_v 15200 becomes 15.20 V, bat_c 1250 becomes 12.50 A and bat_temp 2500 becomes
// 25.0 °C.
Rows batteryRows(const VehicleStatus& s) {
  Rows rows{
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Level"), std::to_string(s.bat_level) + " %"),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Voltage"), tf::fixed(s.bat_v / 1000.0, 2) + " V"),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "V min cell"), tf::fixed(s.bat_v_min / 1000.0, 2) + " V"),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Current"), tf::fixed(s.bat_c / 100.0, 2) + " A"),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Remaining"), std::to_string(s.bat_rem) + " mAh"),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Temp"), tf::fixed(s.bat_temp / 100.0, 1) + " °C"),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Socket temp"), tf::fixed(s.bat_socket_temp / 100.0, 1) + " °C"),
  };
  // Only the six lowest bits decide whether the row appears, so a value of 0x40 alone adds none.
  // The row takes the list from seven entries to eight, which the section model handles as a full
  // reset and not as a change of single rows.
  if (s.bat_flags.value & 0x3F) {
    rows.push_back(valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Flags"), s.bat_flags.toString()));
  }
  return rows;
}

// The five rows are present whatever the fix is, so a new status changes texts only and the model
// can update row by row.
Rows gnssRows(const VehicleStatus& s) {
  return {
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Fix"), toString(s.gnss_fix)),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Satellites"), std::to_string(s.gnss_sats)),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Attitude mode"), toString(s.gnss_att_mode)),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Position accuracy"), tf::accuracy(s.gnss_pos_acc)),
      valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Correction age"), std::to_string(s.gnss_corr_age) + " s"),
  };
}

Rows motorsRows(const VehicleStatus& s) {
  Rows rows{valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Throttle"), std::to_string(s.throttle))};
  // The number travels in labelArg and the label stays the bare pattern, so one catalogue entry
  // serves every motor. Index 0 gets 1 and reads "Motor 1".
  for (size_t i = 0; i < s.motors_throttle.size(); ++i)
    rows.push_back(Row{.kind = RowKind::value,
                       .label = QT_TRANSLATE_NOOP("TelemetryPanel", "Motor %1"),
                       .labelArg = int(i + 1),
                       .text = std::to_string(s.motors_throttle[i])});
  return rows;
}

namespace {
// The width test must come first: it stops the shift for positions the mask does not have, and a
// shift by 64 or more is undefined. For mask 5 (binary 101), positions 0 and 2 are set; with width
// 8, position 8 reads clear.
bool bit(uint64_t mask, size_t i, size_t width) { return i < width && ((mask >> i) & 1u) != 0; }
}  // namespace

Rows sensorsRows(const VehicleDevicesDescription& description, const VehicleDevicesStatus* status) {
  if (description.sensors.empty()) return {placeholderRow(QT_TRANSLATE_NOOP("TelemetryPanel", "No sensors reported"))};
  const VehicleDevicesStatus none;
  const VehicleDevicesStatus& st = status ? *status : none;
  Rows rows{Row{.kind = RowKind::sensorHeader}};
  for (size_t i = 0; i < description.sensors.size(); ++i) {
    const VehicleSensorDescription& sensor = description.sensors[i];
    const std::string type = toString(SensorType(sensor.sensor_type));
    // A sensor is matched to its bits by its position in the description, so the list must not be
    // filtered or reordered before this loop.
    const bool online = bit(st.sensors_online, i, 32);
    Row row{.kind = RowKind::sensor, .text = sensor.name.empty() ? type : sensor.name + " (" + type + ")"};
    // The order is ONLN, WARN, RDY, CAL. An offline sensor leaves WARN and RDY empty, while CAL
    // depends only on whether calibration is needed. A set warning bit is amber, whereas for ready
    // it is the clear bit that is amber: an online sensor with its warning bit set and its ready
    // bit clear shows green, amber, amber.
    row.dots = {online ? kGreen : kRed,
                online ? (bit(st.sensors_warning, i, 32) ? kAmber : kGreen) : kNoDot,
                online ? (bit(st.sensors_ready, i, 32) ? kGreen : kAmber) : kNoDot,
                sensor.needs_calibration != 0 ? (bit(st.sensors_calibrated, i, 32) ? kGreen : kRed) : kNoDot};
    rows.push_back(std::move(row));
  }
  return rows;
}

// Without a status the descriptions are still listed: the Jetson row shows the no-value text and
// every device and service gets a red dot.
Rows devicesRows(const VehicleDevicesDescription& description, const VehicleDevicesStatus* status) {
  Rows rows{valueRow("Jetson", status ? std::to_string(status->jetson) : std::string(tf::kNoValue), false)};
  // Appends a caption and then its entries to rows. An empty list adds nothing, so no caption
  // stands without entries under it.
  auto list = [&](const char* caption, const std::vector<VehicleDeviceDescription>& entries, uint8_t mask) {
    if (entries.empty()) return;
    rows.push_back(Row{.kind = RowKind::caption, .label = caption});
    for (size_t i = 0; i < entries.size(); ++i) {
      const bool online = status && bit(mask, i, 8);
      // One flag chooses the substitute text and turns translation on, so a name reported by the
      // aircraft is never looked up in the catalogue.
      const bool unnamed = entries[i].name.empty();
      rows.push_back(Row{.kind = RowKind::device,
                         .text = unnamed ? QT_TRANSLATE_NOOP("TelemetryPanel", "(unnamed)") : entries[i].name,
                         .translateText = unnamed,
                         .dots = {online ? kGreen : kRed}});
    }
  };
  list(QT_TRANSLATE_NOOP("TelemetryPanel", "Devices"), description.devices, status ? status->devices_online : 0);
  list(QT_TRANSLATE_NOOP("TelemetryPanel", "Services"), description.services, status ? status->services_online : 0);
  return rows;
}

Rows networkRows(const NetworkStatus& status, const std::function<void(const std::string&)>& reportError) {
  Rows rows;
  for (const NetworkInterface& interface : status.interfaces) {
    // Interfaces marked as not existing are left out. If that removes all of them, rows stays
    // empty and the placeholder at the end is returned.
    if (interface.exists == 0) continue;
    std::string type = toString(interface.interface_type);
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    Row card{.kind = RowKind::card, .label = type, .translateLabel = false,
             .dots = {interface.link != 0 ? kGreen : kRed}};
    // The addresses are joined into one line and added before the radio line. Since the first line
    // is the card's heading, the radio line takes that role only when there are no addresses.
    if (!interface.addresses.empty()) {
      std::string addresses;
      for (const NetworkInterfaceIp& ip : interface.addresses)
        addresses += (addresses.empty() ? "" : ", ") + tf::ipAddress(ip.addr);
      card.lines.push_back(addresses);
    }
    // There are three outcomes: an error is reported and adds no line, an empty text adds no line,
    // and any other text becomes a line. The card itself is added in each case.
    auto radio = tf::radioLine(interface);
    if (!radio.ok()) {
      if (reportError) reportError(radio.error()->format());
    } else if (!radio->empty()) {
      card.lines.push_back(*radio);
    }
    rows.push_back(std::move(card));
  }
  if (rows.empty()) return {placeholderRow(QT_TRANSLATE_NOOP("TelemetryPanel", "No interfaces reported"))};
  return rows;
}

// These labels are passed with translation off and are not marked for the catalogue, matching the
// section's untranslated "No data".
Rows trafficRows(const UdpTrafficStats& t) {
  return {valueRow("Inbound", tf::rate(t.inboundBytesPerSecond) + "/s", false),
          valueRow("Outbound", tf::rate(t.outboundBytesPerSecond) + "/s", false),
          valueRow("Total in", tf::total(t.inboundTotalBytes), false),
          valueRow("Total out", tf::total(t.outboundTotalBytes), false)};
}

Rows videoGateRows(const std::vector<VideoStreamStats>& streams) {
  if (streams.empty()) return {placeholderRow(QT_TRANSLATE_NOOP("TelemetryPanel", "No active streams"))};
  Rows rows;
  for (const VideoStreamStats& s : streams) {
    // The pair labels are kept as English source texts and translated when the model is read,
    // while the header, made of an address and a stream number, is shown as it is.
    rows.push_back(Row{
        .kind = RowKind::card,
        .label = tf::nodeAddress(s.nodeAddress) + "  cam " + std::to_string(s.streamId),
        .translateLabel = false,
        .dots = {s.isActive ? kGreen : kRed},
        .pairs = {{QT_TRANSLATE_NOOP("TelemetryPanel", "Bitrate"), tf::bitrate(s.bitrate)},
                  {QT_TRANSLATE_NOOP("TelemetryPanel", "RTT min/max"),
                   tf::roundtrip(s.minRoundtrip) + " / " + tf::roundtrip(s.maxRoundtrip)},
                  {QT_TRANSLATE_NOOP("TelemetryPanel", "Lost frames"), std::to_string(s.lostFrames)},
                  {QT_TRANSLATE_NOOP("TelemetryPanel", "Delayed frames"), std::to_string(s.delayedFrames)},
                  {QT_TRANSLATE_NOOP("TelemetryPanel", "Retransmits"), std::to_string(s.retransmits)},
                  {QT_TRANSLATE_NOOP("TelemetryPanel", "Duplicates"), std::to_string(s.duplicates)}}});
  }
  return rows;
}

Rows peerStatsRows(const PeerStats& p) {
  // The order here is the display order, and the row inserted further down relies on it: index 5
  // falls after "Data lost" and before "Req sent". Adding or removing an entry among the first
  // five moves that row, so the offset must change with them. The eleven counters and the inserted
  // row make twelve.
  const std::pair<const char*, int64_t> counters[] = {
      {"Data sent", p.dataSent},          {"Data recv", p.dataReceived},      {"Data dup", p.dataDuplicate},
      {"Data order", p.dataOutOfOrder},   {"Data lost", p.dataLost},          {"Req sent", p.requestsSent},
      {"Req recv", p.requestsReceived},   {"Req retry", p.requestRetries},    {"Req failed", p.requestsFailed},
      {"Resp retry", p.responseRetries},  {"Resets", p.resets}};
  Rows rows;
  for (const auto& [label, count] : counters) rows.push_back(valueRow(label, std::to_string(count), false));
  // What the link dropped as of another numbering (a restarted aircraft's, or a copy's),
  // beside the duplicates; a row of its own, in the pilot's language.
  rows.insert(rows.begin() + 5, valueRow(QT_TRANSLATE_NOOP("TelemetryPanel", "Other numbering"),
                                         std::to_string(p.dataOtherNumbering)));
  return rows;
}

}  // namespace panel
