#pragma once
// The all-telemetry panel: ten collapsible sections, each a model of its rows
// (panel_rows.h), and the list of sections the panel's view builds lazily.
//
// A section's tile lives while its delegate is in view: attach() when the delegate is
// made (the section starts from its starts-expanded flag), detach() when it goes (a
// pending collapse step does nothing then). Closing a section keeps its rows for the
// 200 ms of the collapse animation, then drops them, so a closed section holds no rows
// and follows no holder. While it has rows it follows only its own holders and tells the
// view only the rows that differ. Event loop only; timers on the injected clock.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/aircraft_state/aircraft_state.h"
#include "kelvane/app/flight/telemetry/state/panel_rows.h"

class TelemetrySection : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The sections come with the telemetry panel.")
  Q_PROPERTY(QString title READ title CONSTANT)
  // The English title whatever the language: the section's name for lookups by name.
  Q_PROPERTY(QString key READ key CONSTANT)
  Q_PROPERTY(bool expanded READ expanded NOTIFY stateChanged)
  Q_PROPERTY(bool rowsBuilt READ rowsBuilt NOTIFY stateChanged)

 public:
  static constexpr Millis collapseDelay{200};
  enum class Kind { Loading, Placeholder, Value, SensorHeader, Sensor, Caption, Device, Card };
  Q_ENUM(Kind)
  enum Role {
    KindRole = Qt::UserRole + 1,
    LabelRole,
    TextRole,
    DotsRole,        // each status cell's colour, "" for an empty cell (sensor rows)
    DotColorRole,    // the row's dot: the first dot's colour, "transparent" without one
    FrameColorRole,  // a card's frame: the first dot's colour, "gray" without one
    LinesRole,
    HeadingLinesRole,  // for each line, whether it is the card's heading line
    PairLabelsRole,
    PairValuesRole,
  };

  // watch(onChange) subscribes to the section's holders; build() makes its rows.
  using Watch = std::function<std::vector<Subscription>(std::function<void()> onChange)>;
  using Build = std::function<panel::Rows()>;

  TelemetrySection(QString title, bool startsExpanded, Watch watch, Build build, Clock& clock, QObject* parent = nullptr);

  QString title() const;
  QString key() const { return _title; }
  bool expanded() const { return _expanded; }
  bool rowsBuilt() const { return _rowsBuilt; }
  bool startsExpanded() const { return _startsExpanded; }
  const panel::Rows& rows() const { return _rows; }
  // How many times the rows were built, and how many rows the view was told changed.
  int builds() const { return _builds; }
  int rowsChanged() const { return _rowsChanged; }

  Q_INVOKABLE void attach();
  Q_INVOKABLE void detach();
  // The user opened (true) or closed (false) the section.
  Q_INVOKABLE void setExpanded(bool expanded);

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Stops following the holders for good (the holders are about to go).
  void release();

 signals:
  void stateChanged();

 private:
  void rebuild();
  void follow(bool on);

  QString _title;
  bool _startsExpanded;
  Watch _watch;
  Build _build;
  Clock& _clock;
  bool _attached = false;
  bool _released = false;
  bool _expanded;
  bool _rowsBuilt;
  panel::Rows _rows;
  std::vector<Subscription> _subscriptions;
  Timer _collapse;
  int _builds = 0;
  int _rowsChanged = 0;
};

// The holders the sections read (any may be null: that section shows what it shows
// before its first value).
struct TelemetryPanelSources {
  Holder<TelemetryQualityStats>* quality = nullptr;
  Holder<AsyncValue<VehicleStatus>>* status = nullptr;
  Holder<AsyncValue<NetworkStatus>>* network = nullptr;
  Holder<AsyncValue<UdpTrafficStats>>* traffic = nullptr;
  Holder<AsyncValue<VehicleDevicesDescription>>* description = nullptr;
  Holder<AsyncValue<VehicleDevicesStatus>>* devices = nullptr;
  Holder<AsyncValue<std::vector<VideoStreamStats>>>* video = nullptr;
  Holder<AsyncValue<PeerStats>>* peers = nullptr;

  static TelemetryPanelSources of(AircraftState* aircraft);
};

class TelemetryPanelState : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The telemetry panel comes with the flight screen.")

 public:
  enum Role { SectionRole = Qt::UserRole + 1 };
  static constexpr int kSections = 10;

  TelemetryPanelState(TelemetryPanelSources sources, Clock& clock, QObject* parent = nullptr);

  Q_INVOKABLE TelemetrySection* section(int index) const;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kSections; }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override { return {{SectionRole, "section"}}; }

  void release();

 private:
  std::array<TelemetrySection*, kSections> _sections{};
  panel::ErrorOnce _radioErrors;
};
