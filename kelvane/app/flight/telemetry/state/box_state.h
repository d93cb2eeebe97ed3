#pragma once
// The telemetry box and its badges: the six values and the flight timer, the ARM / AIR /
// mode badges, the eight warning badges, and the camera zoom read-out. Each object
// watches only the fields it shows (a record compared by value) and notifies only when
// that record changes, so a message that changes other fields costs nothing on screen.
// Event loop only; release() stops following the holders.

#include <array>
#include <chrono>
#include <optional>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/aircraft_state/vehicle_state_providers.h"

// What the box reads; absent fields are none.
struct TelemetryBoxFields {
  std::optional<int> batC;      // hundredths of an ampere
  std::optional<int> batLevel;  // %
  std::optional<int> batTemp;   // hundredths of a degree Celsius
  std::optional<double> horizontalSpeedMs;
  std::optional<double> verticalSpeedMs;
  bool online = true;  // a flag that has not arrived counts as online
  Alt alt;
  // The elapsed-time value: loading or failed (nullopt), present with none, or a time.
  std::optional<std::optional<std::chrono::microseconds>> elapsed;
  bool operator==(const TelemetryBoxFields&) const = default;
};

struct TelemetryBoxTexts {
  std::string speed, verticalSpeed, battery, altitude, altitudeLabel, batteryTemp, current;
  std::string timer;
  bool timerActive = false;  // full opacity; else the empty badge at 30 %
  bool operator==(const TelemetryBoxTexts&) const = default;
};

TelemetryBoxTexts telemetryBoxTexts(const TelemetryBoxFields& fields);
// The box's scale factor for the width its parent offers (the screen width when
// unbounded): box width = W / 3.25, k = box width / 320.
double telemetryBoxScale(double availableWidth, double screenWidth);

class TelemetryBox : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The telemetry box comes with the flight screen.")
  Q_PROPERTY(QString speed READ speed NOTIFY changed)
  Q_PROPERTY(QString verticalSpeed READ verticalSpeed NOTIFY changed)
  Q_PROPERTY(QString battery READ battery NOTIFY changed)
  Q_PROPERTY(QString altitude READ altitude NOTIFY changed)
  Q_PROPERTY(QString altitudeLabel READ altitudeLabel NOTIFY changed)
  Q_PROPERTY(QString batteryTemp READ batteryTemp NOTIFY changed)
  Q_PROPERTY(QString current READ current NOTIFY changed)
  Q_PROPERTY(QString timer READ timer NOTIFY changed)
  Q_PROPERTY(bool timerActive READ timerActive NOTIFY changed)

 public:
  struct Sources {
    Holder<AsyncValue<VehicleStatus>>* status = nullptr;
    Holder<std::optional<VehiclePositionData>>* position = nullptr;
    Holder<AsyncValue<bool>>* online = nullptr;
    Holder<Alt>* alt = nullptr;
    Holder<AsyncValue<std::optional<Micros>>>* elapsed = nullptr;
  };
  explicit TelemetryBox(Sources sources, QObject* parent = nullptr);

  QString speed() const { return q(_texts.speed); }
  QString verticalSpeed() const { return q(_texts.verticalSpeed); }
  QString battery() const { return q(_texts.battery); }
  QString altitude() const { return q(_texts.altitude); }
  // "ALT(" + the altitude source's label + ")" in the station's language (the empty pair
  // for no source).
  QString altitudeLabel() const;
  QString batteryTemp() const { return q(_texts.batteryTemp); }
  QString current() const { return q(_texts.current); }
  QString timer() const { return q(_texts.timer); }
  bool timerActive() const { return _texts.timerActive; }
  Q_INVOKABLE double scaleFor(double availableWidth, double screenWidth) const {
    return telemetryBoxScale(availableWidth, screenWidth);
  }
  // How often the watched record changed (what the box's repaints follow).
  int rebuilds() const { return _rebuilds; }

  void release();

 signals:
  void changed();

 private:
  static QString q(const std::string& s) { return QString::fromStdString(s); }
  TelemetryBoxFields read() const;
  void refresh();

  Sources _sources;
  TelemetryBoxFields _fields;
  TelemetryBoxTexts _texts;
  int _rebuilds = 0;
  std::array<Subscription, 5> _subscriptions;
};

// ARM, AIR and the flight-mode badge.
class FlightStatusBadges : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The status badges come with the flight screen.")
  Q_PROPERTY(bool armed READ armed NOTIFY changed)
  Q_PROPERTY(bool inAir READ inAir NOTIFY changed)
  Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
  Q_PROPERTY(bool modeActive READ modeActive NOTIFY changed)

 public:
  // The mode value while no status has arrived or the stream failed.
  static constexpr int kNoMode = 11;
  FlightStatusBadges(Holder<bool>* armed, Holder<bool>* onGround, Holder<AsyncValue<VehicleStatus>>* status,
                     QObject* parent = nullptr);
  bool armed() const { return _armed; }
  bool inAir() const { return _inAir; }
  int mode() const { return _mode; }
  QString modeName() const;
  bool modeActive() const { return _mode != kNoMode; }
  void release();

 signals:
  void changed();

 private:
  void refresh();
  Holder<bool>* _armedHolder;
  Holder<bool>* _onGroundHolder;
  Holder<AsyncValue<VehicleStatus>>* _status;
  bool _armed = false;
  bool _inAir = false;
  int _mode = kNoMode;
  std::array<Subscription, 3> _subscriptions;
};

// The eight warning badges in the order BAT SEN CLB DEV GPS COM ALT MAN.
class WarningBadges : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The warning badges come with the flight screen.")

 public:
  enum Role { TextRole = Qt::UserRole + 1, LevelRole, FillRole, TextColorRole, OpacityRole };
  struct Style {
    uint32_t fill;
    uint32_t text;
    double opacity;
  };
  static Style styleOf(WarnLevel level);

  explicit WarningBadges(Holder<WarningLevels>* levels, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 8; }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  WarnLevel level(int row) const { return _levels[size_t(row)]; }
  void release() { _subscription = Subscription(); }

 private:
  void set(const WarningLevels& levels);
  std::array<WarnLevel, 8> _levels{};
  Subscription _subscription;
};

// The camera zoom factor above the inset: shown only with a present gimbal status.
class ZoomReadout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The zoom read-out comes with the flight screen.")
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(QString factor READ factor NOTIFY changed)

 public:
  explicit ZoomReadout(Holder<AsyncValue<GimbalCameraStatus>>* gimbal, QObject* parent = nullptr);
  bool visible() const { return _zoom.has_value(); }
  QString factor() const;
  void release() { _subscription = Subscription(); }

 signals:
  void changed();

 private:
  void refresh();
  Holder<AsyncValue<GimbalCameraStatus>>* _gimbal;
  std::optional<int> _zoom;
  Subscription _subscription;
};
