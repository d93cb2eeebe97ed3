/*
 * Turns button presses into commands for the active aircraft and feeds that aircraft's status
 * texts to the page. One static button table serves both section models and pressButton, so the
 * index a model hands out leads back to the same entry and from there to one of two coroutines.
 * Each coroutine reads the active aircraft, sends, awaits the answer and reports a failure only
 * while this state still lives.
 */
#include "kelvane/app/maintenance/calibration_state.h"

#include <QtGlobal>

#include "kelvane/app/maintenance/maintenance_texts.h"

namespace {
// QT_TRANSLATE_NOOP only marks a literal for extraction and yields it unchanged; the lookup
// happens here, at run time, so the static table can hold plain source texts.
QString calibrationText(const char* text) { return maintenanceText(kCalibrationPageContext, text); }
}  // namespace

CalibrationState::CalibrationState(ActiveMaintenanceAircraft& activeAircraft,
                                   Holder<StatusTextLogView>& totalStatusText, UserReporter& reporter,
                                   QObject* parent)
    : QObject(parent), _activeAircraft(activeAircraft), _reporter(reporter) {
  // The callback captures this. The subscription member is declared after _log, so it is destroyed
  // first, while the log it writes to still exists.
  _statusSubscription = totalStatusText.listen([this](const StatusTextLogView&, const StatusTextLogView& next) {
    if (!next.log) return;
    // The rows are brought up to date before the signal, so a scroll to the end takes in the new
    // texts.
    _log.follow(next);
    emit scrollLogToEndRequested();
  });
}

CalibrationState::~CalibrationState() = default;

const std::vector<SensorType>& CalibrationState::sensorTypes() {
  static const std::vector<SensorType> types{SensorType::gyro, SensorType::accel, SensorType::mag};
  return types;
}

const std::vector<CameraCommand>& CalibrationState::cameraCommands() {
  static const std::vector<CameraCommand> commands{CameraCommand::set_enabled, CameraCommand::calibrate_motors,
                                                   CameraCommand::calibrate_encoders, CameraCommand::calibrate_gyro,
                                                   CameraCommand::calibrate_accel};
  return commands;
}

QString CalibrationState::sensorTypeLabel(SensorType sensor) {
  switch (sensor) {
    case SensorType::gyro:
      return calibrationText(QT_TRANSLATE_NOOP("CalibrationWidget", "Gyro"));
    case SensorType::accel:
      return calibrationText(QT_TRANSLATE_NOOP("CalibrationWidget", "Accel"));
    case SensorType::mag:
      return calibrationText(QT_TRANSLATE_NOOP("CalibrationWidget", "Mag"));
    // A value without a button, such as none, gets its untranslated enum name instead of an empty
    // label.
    default:
      return QString::fromLatin1(enumValueName(sensor));
  }
}

const std::vector<CalibrationButton>& CalibrationState::buttons() {
  using S = CalibrationButton::Section;
  // A position in this table is the button's identity: 0 to 2 are the sensor entries, 3 to 8 the
  // gimbal ones. Inserting or moving an entry shifts the indexes the models hand out. Enable and
  // Disable send the same command and differ only in the flag.
  static const std::vector<CalibrationButton> all{
      {S::sensor, QT_TRANSLATE_NOOP("CalibrationWidget", "Gyro"), SensorType::gyro},
      {S::sensor, QT_TRANSLATE_NOOP("CalibrationWidget", "Accel"), SensorType::accel},
      {S::sensor, QT_TRANSLATE_NOOP("CalibrationWidget", "Mag"), SensorType::mag},
      {S::gimbal, QT_TRANSLATE_NOOP("CalibrationWidget", "Enable"), SensorType::none, CameraCommand::set_enabled, true},
      {S::gimbal, QT_TRANSLATE_NOOP("CalibrationWidget", "Disable"), SensorType::none, CameraCommand::set_enabled,
       false},
      {S::gimbal, QT_TRANSLATE_NOOP("CalibrationWidget", "Motors"), SensorType::none, CameraCommand::calibrate_motors,
       false},
      {S::gimbal, QT_TRANSLATE_NOOP("CalibrationWidget", "Encoders"), SensorType::none,
       CameraCommand::calibrate_encoders, false},
      {S::gimbal, QT_TRANSLATE_NOOP("CalibrationWidget", "Gyro"), SensorType::none, CameraCommand::calibrate_gyro,
       false},
      {S::gimbal, QT_TRANSLATE_NOOP("CalibrationWidget", "Accel"), SensorType::none, CameraCommand::calibrate_accel,
       false},
  };
  return all;
}

CalibrationButtonsModel::CalibrationButtonsModel(CalibrationButton::Section section, QObject* parent)
    : QAbstractListModel(parent) {
  const std::vector<CalibrationButton>& all = CalibrationState::buttons();
  // Keeps positions in the whole table, not within the section: row 0 of the gimbal model holds 3,
  // which pressButton resolves to Enable.
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].section == section) _buttonIndexes.push_back(int(i));
}

int CalibrationButtonsModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : int(_buttonIndexes.size());
}

QVariant CalibrationButtonsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount()) return {};
  const int buttonIndex = _buttonIndexes[size_t(index.row())];
  switch (role) {
    case labelRole: return calibrationText(CalibrationState::buttons()[size_t(buttonIndex)].label);
    case buttonIndexRole: return buttonIndex;
    default: return {};
  }
}

QHash<int, QByteArray> CalibrationButtonsModel::roleNames() const {
  return {{labelRole, "label"}, {buttonIndexRole, "buttonIndex"}};
}

void CalibrationState::pressButton(int index) {
  // The index can come from QML, so it is checked while still signed; -1 converted to size_t would
  // become a huge subscript.
  if (index < 0 || index >= int(buttons().size())) return;
  const CalibrationButton& b = buttons()[size_t(index)];
  // Every section other than sensor takes the camera branch, so a new section needs its own case
  // here.
  if (b.section == CalibrationButton::Section::sensor) {
    auto sending = handleSensorCalibrationButton(b.sensor);
  } else {
    auto sending = handleCameraCommand(b.command, b.flag);
  }
}

Task<> CalibrationState::handleSensorCalibrationButton(SensorType sensor) {
  // The local shared pointer keeps this aircraft object alive across the suspension, even if
  // another becomes active before the answer arrives.
  MaintenanceAircraftPtr aircraft = _activeAircraft.value();
  if (!aircraft) {
    _reporter.reportUserErrorStr(calibrationText(QT_TRANSLATE_NOOP("CalibrationWidget", "No drone registered")));
    co_return;
  }
  // The token and the reporter's address are taken before the await, because the page may close
  // meanwhile and this would then be gone.
  Lifetime::Token alive = _life.token();
  UserReporter* reporter = &_reporter;
  auto sending = aircraft->sendSensorCalibrationCommand(sensor);
  Status sent = co_await std::move(sending);
  // From here on no member may be touched until the token has been checked; the failure path then
  // uses only locals and the free function calibrationText.
  if (sent.ok() || alive.expired()) co_return;
  reporter->reportUserError(
      makeUserError(calibrationText(QT_TRANSLATE_NOOP("CalibrationWidget", "Failed to start drone calibration")).toStdString(),
                    sent.error()));
}

// Works like the sensor coroutine, with the flag passed along: button 4, Disable, arrives as
// set_enabled with false.
Task<> CalibrationState::handleCameraCommand(CameraCommand command, bool flag) {
  MaintenanceAircraftPtr aircraft = _activeAircraft.value();
  if (!aircraft) {
    _reporter.reportUserErrorStr(calibrationText(QT_TRANSLATE_NOOP("CalibrationWidget", "No drone registered")));
    co_return;
  }
  Lifetime::Token alive = _life.token();
  UserReporter* reporter = &_reporter;
  auto sending = aircraft->sendCameraCommand(command, flag);
  Status sent = co_await std::move(sending);
  if (sent.ok() || alive.expired()) co_return;
  reporter->reportUserError(makeUserError(
      calibrationText(QT_TRANSLATE_NOOP("CalibrationWidget", "Failed to start camera calibration")).toStdString(),
      sent.error()));
}
