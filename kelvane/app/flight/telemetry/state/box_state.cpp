/*
 * Keeps the telemetry box, the status and warning badges and the zoom read-out in step with the
 * value holders passed to them. Each model takes its first state in the constructor and then
 * listens; a notification is compared with the stored state, and a signal goes out only for a
 * difference. New state is stored before the signal, so a slot that reads back gets the new
 * values. Number formatting is left to telemetry_format, while the altitude label is also built
 * here in translated form.
 */
#include "kelvane/app/flight/telemetry/state/box_state.h"

#include <cmath>

#include <QCoreApplication>

#include "kelvane/app/flight/telemetry/format/telemetry_format.h"

namespace tf = telemetry_format;

TelemetryBoxTexts telemetryBoxTexts(const TelemetryBoxFields& f) {
  // The divisor is a double, so the fraction survives: 1234 / 100 gives 12.34. An absent value
  // stays absent, and boxValue() then shows the placeholder.
  auto scaled = [](std::optional<int> v, double by) { return v ? std::optional<double>(*v / by) : std::nullopt; };
  TelemetryBoxTexts t;
  // Metres per second to km/h: 10 m/s reads 36.0.
  const std::optional<double> kmh = f.horizontalSpeedMs ? std::optional<double>(*f.horizontalSpeedMs * 3.6) : std::nullopt;
  t.speed = tf::boxValue(kmh, 1, f.online);
  t.verticalSpeed = tf::boxValue(f.verticalSpeedMs, 1, f.online);
  t.battery = tf::boxValue(scaled(f.batLevel, 1), 0, f.online);
  t.altitude = tf::boxValue(f.alt.value, 1, f.online);
  t.altitudeLabel = tf::altitudeLabel(int(f.alt.source));
  t.batteryTemp = tf::boxValue(scaled(f.batTemp, 100), 1, f.online);
  t.current = tf::boxValue(scaled(f.batC, 100), 1, f.online);
  // The outer check asks whether a value was delivered, the inner one whether it holds a time. The
  // online flag is not consulted, so the timer can stay active while the other values show the
  // placeholder.
  if (f.elapsed && *f.elapsed) {
    t.timer = tf::flightElapsed(**f.elapsed);
    t.timerActive = true;
  }
  return t;
}

// Looks the words up on each call, so the text follows the translator installed at that moment.
// QT_TRANSLATE_NOOP only marks the literals for extraction. The array repeats the order used in
// telemetry_format::altitudeLabel(), and a new source has to be added to both.
QString TelemetryBox::altitudeLabel() const {
  // The AltSource order: none, the rangefinder, the ellipsoid, the terrain.
  static constexpr const char* sources[] = {"", QT_TRANSLATE_NOOP("TelemetryWidget", "GND RNG"),
                                            QT_TRANSLATE_NOOP("TelemetryWidget", "ELL"),
                                            QT_TRANSLATE_NOOP("TelemetryWidget", "GND")};
  const int i = int(_fields.alt.source);
  const QString source = i > 0 && i < int(std::size(sources)) ? QCoreApplication::translate("TelemetryWidget", sources[i])
                                                              : QString();
  return QCoreApplication::translate("TelemetryWidget", "ALT(%1)").arg(source);
}

// An available width of 1040 gives a box 320 wide and so a scale of 1; an unbounded width uses the
// screen's.
double telemetryBoxScale(double availableWidth, double screenWidth) {
  const double w = std::isfinite(availableWidth) ? availableWidth : screenWidth;
  return w / 3.25 / 320;
}

TelemetryBox::TelemetryBox(Sources sources, QObject* parent) : QObject(parent), _sources(sources) {
  // The first state is filled in before the subscriptions are made, so a callback has something to
  // compare with, and no signal is sent for it.
  _fields = read();
  _texts = telemetryBoxTexts(_fields);
  // The lambda is generic because the holders carry different value types. A missing holder is
  // skipped, and read() leaves its fields at their defaults.
  auto watch = [this](auto* holder, size_t slot) {
    if (holder) _subscriptions[slot] = holder->listen([this](const auto&, const auto&) { refresh(); });
  };
  watch(_sources.status, 0);
  watch(_sources.position, 1);
  watch(_sources.online, 2);
  watch(_sources.alt, 3);
  watch(_sources.elapsed, 4);
}

// Starts from empty fields each time, so a source that loses its data falls back to the default
// instead of keeping an old value. Each holder is checked for presence and then for data before
// its value is dereferenced.
TelemetryBoxFields TelemetryBox::read() const {
  TelemetryBoxFields f;
  if (_sources.status && _sources.status->value().isData()) {
    const VehicleStatus& s = *_sources.status->value().valueOrNull();
    f.batC = s.bat_c;
    f.batLevel = s.bat_level;
    f.batTemp = s.bat_temp;
  }
  if (_sources.position && _sources.position->value()) {
    f.horizontalSpeedMs = _sources.position->value()->horizontalSpeedMs;
    f.verticalSpeedMs = _sources.position->value()->verticalSpeedMs;
  }
  if (_sources.online && _sources.online->value().hasValue()) f.online = *_sources.online->value().value();
  if (_sources.alt) f.alt = _sources.alt->value();
  if (_sources.elapsed && _sources.elapsed->value().isData()) f.elapsed = *_sources.elapsed->value().value();
  return f;
}

void TelemetryBox::refresh() {
  TelemetryBoxFields next = read();
  // Two filters keep signals rare. Equal fields skip the formatting; changed fields that give the
  // same texts are stored without a signal. A speed going from 10.00 to 10.01 m/s reads 36.0 both
  // times.
  if (next == _fields) return;
  _fields = std::move(next);
  TelemetryBoxTexts texts = telemetryBoxTexts(_fields);
  // Counts the times the texts were formatted after construction, including those that led to no
  // signal.
  ++_rebuilds;
  if (texts == _texts) return;
  _texts = std::move(texts);
  emit changed();
}

// The subscriptions go before the source pointers, so that no notification makes refresh() read
// the emptied sources. Fields and texts are left alone, and readers still get the last values.
void TelemetryBox::release() {
  for (Subscription& s : _subscriptions) s = Subscription();
  _sources = {};
}

FlightStatusBadges::FlightStatusBadges(Holder<bool>* armed, Holder<bool>* onGround,
                                       Holder<AsyncValue<VehicleStatus>>* status,
                                       QObject* parent)
    : QObject(parent), _armedHolder(armed), _onGroundHolder(onGround), _status(status) {
  refresh();
  if (armed) _subscriptions[0] = armed->listen([this](bool, bool) { refresh(); });
  if (onGround) _subscriptions[1] = onGround->listen([this](bool, bool) { refresh(); });
  if (status) _subscriptions[2] = status->listen([this](const auto&, const auto&) { refresh(); });
}

QString FlightStatusBadges::modeName() const { return QString::fromStdString(tf::modeName(_mode)); }

void FlightStatusBadges::refresh() {
  const bool armed = _armedHolder && _armedHolder->value();
  // The holder says "on ground", the badge says "in air", hence the negation. A missing holder
  // counts as not in the air.
  const bool inAir = _onGroundHolder && !_onGroundHolder->value();
  // kNoMode takes the place of the mode while there is no status data, so losing the data also
  // counts as a change.
  const int mode = _status && _status->value().isData() ? _status->value().valueOrNull()->current_mode : kNoMode;
  if (armed == _armed && inAir == _inAir && mode == _mode) return;
  _armed = armed;
  _inAir = inAir;
  _mode = mode;
  emit changed();
}

void FlightStatusBadges::release() {
  for (Subscription& s : _subscriptions) s = Subscription();
  _armedHolder = nullptr;
  _onGroundHolder = nullptr;
  _status = nullptr;
}

// The level none leaves the switch and shares the half-opaque style with any value outside the
// enumeration. Having no default label lets a compiler warn when a new level is not handled.
WarningBadges::Style WarningBadges::styleOf(WarnLevel level) {
  switch (level) {
    case WarnLevel::low: return {0xFFE1DA3D, 0xFF000000, 1.0};
    case WarnLevel::mid: return {0xFFFF9F57, 0xFFFFFFFF, 1.0};
    case WarnLevel::max: return {0xFFE85353, 0xFFFFFFFF, 1.0};
    case WarnLevel::none: break;
  }
  return {0xFF656565, 0xFFFFFFFF, 0.5};
}

WarningBadges::WarningBadges(Holder<WarningLevels>* levels, QObject* parent) : QAbstractListModel(parent) {
  if (!levels) return;
  set(levels->value());
  _subscription = levels->listen([this](const WarningLevels&, const WarningLevels& next) { set(next); });
}

void WarningBadges::set(const WarningLevels& w) {
  // The order is the row order and must match texts[] in data(): row 4 is w.gps and "GPS".
  const std::array<WarnLevel, 8> next{w.bat, w.sen, w.clb, w.dev, w.gps, w.com, w.alt, w.man};
  for (int i = 0; i < 8; ++i) {
    if (next[size_t(i)] == _levels[size_t(i)]) continue;
    _levels[size_t(i)] = next[size_t(i)];
    // Naming no roles tells views that all of them may have changed, which fits because level,
    // colours and opacity all follow from the level.
    emit dataChanged(index(i), index(i));
  }
}

QVariant WarningBadges::data(const QModelIndex& index, int role) const {
  static constexpr const char* texts[] = {"BAT", "SEN", "CLB", "DEV", "GPS", "COM", "ALT", "MAN"};
  // This check guards both array accesses below, _levels and texts, which have eight entries each.
  if (!index.isValid() || index.row() < 0 || index.row() >= 8) return {};
  const WarnLevel level = _levels[size_t(index.row())];
  const Style style = styleOf(level);
  switch (role) {
    case TextRole: return QString::fromLatin1(texts[index.row()]);
    case LevelRole: return int(level);
    case FillRole: return QString::fromStdString(colorText(style.fill));
    case TextColorRole: return QString::fromStdString(colorText(style.text));
    case OpacityRole: return style.opacity;
    default: return {};
  }
}

// QML delegates bind to these names, so renaming one breaks them. "badgeOpacity" also stays
// distinct from the opacity property that every QML Item has.
QHash<int, QByteArray> WarningBadges::roleNames() const {
  return {{TextRole, "text"}, {LevelRole, "level"}, {FillRole, "fill"}, {TextColorRole, "textColor"},
          {OpacityRole, "badgeOpacity"}};
}

ZoomReadout::ZoomReadout(Holder<AsyncValue<GimbalCameraStatus>>* gimbal, QObject* parent) : QObject(parent), _gimbal(gimbal) {
  refresh();
  if (gimbal) _subscription = gimbal->listen([this](const auto&, const auto&) { refresh(); });
}

// Without a known zoom the text is empty, not the "--" placeholder.
QString ZoomReadout::factor() const { return _zoom ? QString::fromStdString(tf::zoomFactor(*_zoom)) : QString(); }

void ZoomReadout::refresh() {
  // The optional keeps "no data" apart from a zoom of 0; when the data goes away the read-out is
  // emptied and a signal is sent.
  std::optional<int> zoom;
  if (_gimbal && _gimbal->value().isData()) zoom = _gimbal->value().valueOrNull()->zoom;
  if (zoom == _zoom) return;
  _zoom = zoom;
  emit changed();
}
