#pragma once
// CalibrationState: the state of the calibration page (route "/calibration").
//
// The page only sends commands; it keeps no record of which calibration ran. Each button
// reads the aircraft active at that moment: with none it reports "No drone registered"
// and sends nothing; otherwise it sends the sensor calibration or camera command and, if
// the aircraft refuses it or does not answer, reports the UserError "Failed to start
// drone calibration" / "Failed to start camera calibration" with the failure as cause -
// unless the page was closed meanwhile. Presses are not serialised: each sends its own
// command and reports its own failure.
//
// The log: the page follows the status-text holder (the active aircraft's status-text
// log, none without an aircraft) but does not read it on opening; at each notification
// that holds a log, the page's rows become that log's texts (log, status_text_lines.h:
// what they lack is appended) and the log is asked to scroll to its end. A notification
// without an aircraft leaves the log as it is.
//
// Everything runs on the one event loop.

#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/app/maintenance/maintenance_aircraft.h"
#include "kelvane/app/maintenance/status_text_lines.h"
#include "kelvane/providers/state_holder.h"

// One button of the page: its section, its label and what it sends.
struct CalibrationButton {
  enum class Section { sensor, gimbal };
  Section section;
  const char* label;  // English source text
  SensorType sensor = SensorType::none;  // sensor section
  CameraCommand command{};               // gimbal section
  bool flag = false;                     // gimbal section
};

// The buttons of one section, one row each in the order of CalibrationState::buttons():
// "label" (in the page's language when read) and "buttonIndex" (what pressButton takes).
// The rows never change.
class CalibrationButtonsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by its page's state.")

 public:
  enum Role { labelRole = Qt::UserRole + 1, buttonIndexRole };
  explicit CalibrationButtonsModel(CalibrationButton::Section section, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  std::vector<int> _buttonIndexes;
};

class CalibrationState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(StatusTextLines* log READ log CONSTANT)
  Q_PROPERTY(CalibrationButtonsModel* sensorButtons READ sensorButtons CONSTANT)
  Q_PROPERTY(CalibrationButtonsModel* gimbalButtons READ gimbalButtons CONSTANT)

 public:
  // The holders and the reporter must outlive the state.
  CalibrationState(ActiveMaintenanceAircraft& activeAircraft, Holder<StatusTextLogView>& totalStatusText,
                   UserReporter& reporter, QObject* parent = nullptr);
  ~CalibrationState() override;

  static const std::vector<SensorType>& sensorTypes();        // gyro, accel, mag
  static const std::vector<CameraCommand>& cameraCommands();  // set_enabled .. calibrate_accel
  // The buttons top to bottom: Gyro, Accel, Mag; Enable, Disable, Motors, Encoders, Gyro, Accel.
  static const std::vector<CalibrationButton>& buttons();
  static QString sensorTypeLabel(SensorType sensor);

  StatusTextLines* log() { return &_log; }
  CalibrationButtonsModel* sensorButtons() { return &_sensorButtons; }
  CalibrationButtonsModel* gimbalButtons() { return &_gimbalButtons; }

  Q_INVOKABLE void pressButton(int index);
  Task<> handleSensorCalibrationButton(SensorType sensor);
  Task<> handleCameraCommand(CameraCommand command, bool flag = false);

 signals:
  // After the frame, when the log has a scroll position: animate it to its end (300 ms,
  // ease-out).
  void scrollLogToEndRequested();

 private:
  ActiveMaintenanceAircraft& _activeAircraft;
  UserReporter& _reporter;
  StatusTextLines _log;
  CalibrationButtonsModel _sensorButtons{CalibrationButton::Section::sensor};
  CalibrationButtonsModel _gimbalButtons{CalibrationButton::Section::gimbal};
  Subscription _statusSubscription;
  Lifetime _life;
};
