/*
 * Holds the panel's section models and the list model that hands them to the view. Each section
 * gets two functions: one subscribes to its data holders, the other builds its rows from their
 * current values. A holder's change, an attach, a detach or an expand step all lead to rebuild(),
 * which decides whether the section is live, compares the new rows with the old and signals the
 * difference. release() must run before the holders are destroyed, because the functions keep
 * plain pointers to them.
 */
#include "kelvane/app/flight/telemetry/state/panel_state.h"

#include <QCoreApplication>

#include "common/logger/logger.h"
#include "kelvane/app/aircraft_state/warning_levels.h"

namespace {
// Must equal the context given in the QT_TRANSLATE_NOOP marks of the row builders. With a
// different name the lookup finds nothing and Qt returns the English source.
constexpr const char* kContext = "TelemetryPanel";

QString panelText(const std::string& text, bool translate) {
  return translate ? QCoreApplication::translate(kContext, text.c_str()) : QString::fromStdString(text);
}

// Makes a section's watch function from any number of holders of different types. Nothing is
// subscribed until the returned function is called, so a section can drop its subscriptions and
// take them again later.
template <typename... H>
TelemetrySection::Watch watching(H*... holders) {
  // The holder pointers are captured by value, since this function's parameters are gone by the
  // time the section calls the result.
  return [=](std::function<void()> onChange) {
    std::vector<Subscription> subscriptions;
    auto add = [&](auto* holder) {
      // A null holder is skipped. The listener ignores the old and new values because the build
      // function reads the holders again.
      if (holder) subscriptions.push_back(holder->listen([onChange](const auto&, const auto&) { onChange(); }));
    };
    (add(holders), ...);
    return subscriptions;
  };
}

// Applies the common loading, error and value pattern to a holder. A null holder is treated as a
// default-constructed AsyncValue, so build functions need no null check of their own.
template <typename T>
panel::Rows asyncOf(const Holder<AsyncValue<T>>* holder, const std::function<panel::Rows(const T&)>& rows,
                    bool translateNoData = true) {
  return panel::asyncRows<T>(holder ? holder->value() : AsyncValue<T>(), rows, translateNoData);
}
}  // namespace

// Nothing is subscribed or built here. The expanded flags are set from the start, but the rows
// stay empty until attach().
TelemetrySection::TelemetrySection(QString title, bool startsExpanded, Watch watch, Build build, Clock& clock,
                                   QObject* parent)
    : QAbstractListModel(parent),
      _title(std::move(title)),
      _startsExpanded(startsExpanded),
      _watch(std::move(watch)),
      _build(std::move(build)),
      _clock(clock),
      _expanded(startsExpanded),
      _rowsBuilt(startsExpanded) {}

QString TelemetrySection::title() const {
  // "GNSS", "TRAFFIC" and "PEER STATS" read the same in every language.
  const QByteArray latin = _title.toLatin1();
  if (_title == u"GNSS" || _title == u"TRAFFIC" || _title == u"PEER STATS") return _title;
  return QCoreApplication::translate(kContext, latin.constData());
}

// Each attach starts again from the initial flag, so a section the user had opened or closed comes
// back in its default state. After release() it does nothing.
void TelemetrySection::attach() {
  if (_released) return;
  _attached = true;
  _collapse.reset();
  _expanded = _startsExpanded;
  _rowsBuilt = _startsExpanded;
  rebuild();
  emit stateChanged();
}

// Clearing _attached makes rebuild() treat the section as not live, which ends the subscriptions
// and empties the rows. The expanded flags keep their values until the next attach().
void TelemetrySection::detach() {
  _attached = false;
  _collapse.reset();
  rebuild();
}

// Opening takes effect at once, while closing has two steps: expanded turns false now and
// rowsBuilt only after collapseDelay. Reopening 120 ms after a close drops the pending step and
// finds the rows still in place.
void TelemetrySection::setExpanded(bool expanded) {
  if (!_attached) return;
  if (expanded) {
    _collapse.reset();
    _expanded = true;
    _rowsBuilt = true;
    rebuild();
    emit stateChanged();
    return;
  }
  _expanded = false;
  emit stateChanged();
  _collapse = _clock.singleShot(collapseDelay, [this] {
    // The state is checked again when the timer fires, so that a late step cannot remove the rows
    // of a section that was reopened or detached.
    if (!_attached || _expanded) return;
    _rowsBuilt = false;
    rebuild();
    emit stateChanged();
  });
}

// Can be called repeatedly with true: existing subscriptions are kept. This matters because
// rebuild() calls it each time, also from within a listener of those same subscriptions.
void TelemetrySection::follow(bool on) {
  if (!on) {
    _subscriptions.clear();
    return;
  }
  if (_subscriptions.empty() && _watch) _subscriptions = _watch([this] { rebuild(); });
}

// The single place where rows change. A section that is not live gets an empty list, so dropping
// the rows takes the same path as updating them.
void TelemetrySection::rebuild() {
  const bool live = _attached && _rowsBuilt && !_released;
  follow(live);
  panel::Rows next;
  if (live && _build) {
    next = _build();
    ++_builds;
  }
  if (next == _rows) return;
  // Rows are updated in place only if their number and kinds match. The size test has to come
  // first, because std::equal would otherwise read past the end of _rows. A battery section
  // gaining its flags row goes from seven to eight and is reset; a new voltage alone signals one
  // row.
  const bool sameShape = next.size() == _rows.size() &&
                         std::equal(next.begin(), next.end(), _rows.begin(),
                                    [](const panel::Row& a, const panel::Row& b) { return a.kind == b.kind; });
  if (!sameShape) {
    beginResetModel();
    _rows = std::move(next);
    endResetModel();
    // Counted after the move, so a reset adds the new number of rows, and emptying the section
    // adds zero.
    _rowsChanged += int(_rows.size());
    return;
  }
  for (size_t i = 0; i < next.size(); ++i) {
    if (next[i] == _rows[i]) continue;
    // Stored before the signal, because a view may call data() for this row while dataChanged is
    // being delivered.
    _rows[i] = std::move(next[i]);
    ++_rowsChanged;
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

// Clearing both functions drops the holder pointers they captured. The current rows stay and no
// signal is sent; with _released set, a later rebuild() can no longer read a holder.
void TelemetrySection::release() {
  _released = true;
  _collapse.reset();
  _subscriptions.clear();
  _build = nullptr;
  _watch = nullptr;
}

QVariant TelemetrySection::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const panel::Row& row = _rows[size_t(index.row())];
  switch (role) {
    // The cast goes by number, so Kind and panel::RowKind must list their values in the same
    // order, from loading at 0 to card at 7. A kind added to one has to be added at the same place
    // in the other.
    case KindRole: return QVariant::fromValue(Kind(int(row.kind)));
    case LabelRole: {
      QString label = panelText(row.label, row.translateLabel);
      // The number is filled in after translation, so the translated pattern must keep its %1:
      // "Motor %1" with 3 gives "Motor 3".
      return row.labelArg >= 0 ? label.arg(row.labelArg) : label;
    }
    case TextRole: return panelText(row.text, row.translateText);
    case DotsRole: {
      QStringList dots;
      // An empty cell still adds an entry, which keeps the later colours in their columns.
      for (uint32_t dot : row.dots) dots << (dot == panel::kNoDot ? QString() : QString::fromStdString(colorText(dot)));
      return dots;
    }
    // Only the first dot counts here and for the frame. kNoDot is not tested, since the builders
    // put green or red first.
    case DotColorRole:
      return row.dots.empty() ? QStringLiteral("transparent") : QString::fromStdString(colorText(row.dots.front()));
    case FrameColorRole:
      return row.dots.empty() ? QStringLiteral("gray") : QString::fromStdString(colorText(row.dots.front()));
    case HeadingLinesRole: {
      QList<bool> heading;
      for (bool h : panel::cardHeadingLines(row)) heading << h;
      return QVariant::fromValue(heading);
    }
    case LinesRole: {
      QStringList lines;
      for (const std::string& line : row.lines) lines << QString::fromStdString(line);
      return lines;
    }
    case PairLabelsRole: {
      QStringList labels;
      // A pair has no flag of its own: its label is always looked up, its value never.
      for (const auto& pair : row.pairs) labels << panelText(pair.first, true);
      return labels;
    }
    case PairValuesRole: {
      QStringList values;
      for (const auto& pair : row.pairs) values << QString::fromStdString(pair.second);
      return values;
    }
    default: return {};
  }
}

QHash<int, QByteArray> TelemetrySection::roleNames() const {
  return {{KindRole, "kind"},
          {LabelRole, "label"},
          {TextRole, "text"},
          {DotsRole, "dots"},
          {DotColorRole, "dotColor"},
          {FrameColorRole, "frameColor"},
          {LinesRole, "lines"},
          {HeadingLinesRole, "headingLines"},
          {PairLabelsRole, "pairLabels"},
          {PairValuesRole, "pairValues"}};
}

TelemetryPanelSources TelemetryPanelSources::of(AircraftState* a) {
  // The order follows the fields of TelemetryPanelSources, as the values are assigned by position.
  // The holder types all differ, so a swapped pair does not compile.
  if (!a) return {};
  return {&a->telemetryQualityProvider(),  &a->vehicleStatusProvider(),      &a->networkStatusProvider(),
          &a->udpTrafficStatsProvider(),   &a->vehicleDevicesDescriptionProvider(), &a->vehicleDevicesStatusProvider(),
          &a->videoGateStatsProvider(),    &a->peerStatsProvider()};
}

TelemetryPanelState::TelemetryPanelState(TelemetryPanelSources sources, Clock& clock, QObject* parent)
    : QAbstractListModel(parent) {
  auto* quality = sources.quality;
  auto* status = sources.status;
  auto* network = sources.network;
  auto* traffic = sources.traffic;
  auto* description = sources.description;
  auto* devices = sources.devices;
  auto* video = sources.video;
  auto* peers = sources.peers;

  // Adapts a plain row function over VehicleStatus to a build function. Battery, GNSS and motors
  // share the one status holder this way.
  auto statusRows = [status](panel::Rows (*rows)(const VehicleStatus&)) -> TelemetrySection::Build {
    return [status, rows] { return asyncOf<VehicleStatus>(status, rows); };
  };
  // The sensors and devices read the latest status received, also while it reloads.
  auto withDevices = [description, devices](panel::Rows (*rows)(const VehicleDevicesDescription&,
                                                                 const VehicleDevicesStatus*)) -> TelemetrySection::Build {
    // The description alone decides between spinner, "No data" and rows. The status is read afresh
    // at each build and may be null, so its own loading or error never hides the list. Sections
    // built this way watch both holders, since a change in either can alter a dot.
    return [description, devices, rows] {
      const VehicleDevicesStatus* latest = devices ? devices->value().valueOrNull() : nullptr;
      return asyncOf<VehicleDevicesDescription>(
          description, [&](const VehicleDevicesDescription& d) { return rows(d, latest); });
    };
  };
  // The panel is passed as the parent, so Qt deletes the sections together with it and _sections
  // holds plain pointers.
  auto make = [&](const char* title, bool expanded, TelemetrySection::Watch watch, TelemetrySection::Build build) {
    return new TelemetrySection(QString::fromLatin1(title), expanded, std::move(watch), std::move(build), clock, this);
  };
  // The position in this list is the index used by section() and by the view's rows. The number of
  // entries must match kSections: too few would leave null pointers at the end.
  _sections = {
      make(QT_TRANSLATE_NOOP("TelemetryPanel", "SIGNAL"), true, watching(quality),
           [quality] { return panel::signalRows(quality ? quality->value() : TelemetryQualityStats{}); }),
      make(QT_TRANSLATE_NOOP("TelemetryPanel", "BATTERY"), true, watching(status), statusRows(&panel::batteryRows)),
      make("GNSS", true, watching(status), statusRows(&panel::gnssRows)),
      make(QT_TRANSLATE_NOOP("TelemetryPanel", "NETWORK"), false, watching(network),
           [this, network] {
             return asyncOf<NetworkStatus>(network, [this](const NetworkStatus& s) {
               return panel::networkRows(s, [this](const std::string& error) {
                 // A malformed record comes back with each message, so only the first occurrence
                 // of an error text is logged. The memory belongs to the panel and outlasts
                 // closing and reopening the section.
                 if (_radioErrors.first(error)) logError(std::string("Cannot decode the radio record of a network interface"), error);
               });
             });
           }),
      make("TRAFFIC", false, watching(traffic),
           [traffic] { return asyncOf<UdpTrafficStats>(traffic, &panel::trafficRows, false); }),
      make(QT_TRANSLATE_NOOP("TelemetryPanel", "MOTORS"), false, watching(status), statusRows(&panel::motorsRows)),
      make(QT_TRANSLATE_NOOP("TelemetryPanel", "SENSORS"), false, watching(description, devices),
           withDevices(&panel::sensorsRows)),
      make(QT_TRANSLATE_NOOP("TelemetryPanel", "DEVICES"), false, watching(description, devices),
           withDevices(&panel::devicesRows)),
      make(QT_TRANSLATE_NOOP("TelemetryPanel", "VIDEO GATE"), false, watching(video),
           [video] { return asyncOf<std::vector<VideoStreamStats>>(video, &panel::videoGateRows); }),
      make("PEER STATS", false, watching(peers),
           [peers] { return asyncOf<PeerStats>(peers, &panel::peerStatsRows, false); }),
  };
}

// An index outside 0 to 9 gives null, which data() relies on for its own range check.
TelemetrySection* TelemetryPanelState::section(int index) const {
  return index >= 0 && index < kSections ? _sections[size_t(index)] : nullptr;
}

QVariant TelemetryPanelState::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != SectionRole) return {};
  return QVariant::fromValue(section(index.row()));
}

// Has to be called while the holders still exist. The sections themselves stay alive as children
// of the panel.
void TelemetryPanelState::release() {
  for (TelemetrySection* s : _sections) s->release();
}
