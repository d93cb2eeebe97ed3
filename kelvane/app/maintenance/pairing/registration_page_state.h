#pragma once
// RegistrationPageState: the registration page's state (route "/registration"). The page
// holds nothing of its own: it shows the registrator's pairing flag and the stored
// aircraft, and acts through the operations given here.
//
//   togglePairing(): stops pairing when the flag was on as last shown, else starts it;
//     either is started and not awaited (the flag's notifications update the page).
//     A failure to start is only logged by the registrator: the flag stays off.
//   unregister(address): awaits the service manager's unpairing; success reports
//     "Drone unregistered" as information, a failure the user error "Failed to
//     unregister drone" caused by the returned error (also when the page has gone).
//     No confirmation is asked; the row disappears when the storage notifies the list.
//
// The flag, the list and the reporter must outlive the state.

#include <functional>

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "common/async/completer.h"
#include "kelvane/app/maintenance/pairing/drone_providers.h"
#include "kelvane/providers/error_providers.h"

struct PairingActions {
  std::function<Task<>()> startRegistration;
  std::function<Task<>()> stopRegistration;
  std::function<Task<Status>(NodeAddress)> unregister;
};

// The stored aircraft as the page lists them, one row each in the storage's order:
// "addressText" (the node address as the page shows it). Reset on every change of the
// list; the row is what RegistrationPageState::unregisterRow takes.
class DroneRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by its page's state.")

 public:
  enum Role { addressTextRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setAddressTexts(QStringList texts);

 private:
  QStringList _addressTexts;
};

class RegistrationPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(bool registrationActive READ registrationActive NOTIFY registrationActiveChanged)
  Q_PROPERTY(QString pairingButtonText READ pairingButtonText NOTIFY registrationActiveChanged)
  Q_PROPERTY(DroneRowsModel* droneRows READ droneRows CONSTANT)
  Q_PROPERTY(bool hasDrones READ hasDrones NOTIFY dronesChanged)
  Q_PROPERTY(QString emptyListText READ emptyListText CONSTANT)

 public:
  static constexpr const char* kContext = "RegistrationPage";

  RegistrationPageState(Holder<bool>& registrationActive, AllDronesProvider& drones, PairingActions actions,
                        UserReporter& reporter, QObject* parent = nullptr);

  bool registrationActive() const { return _shownActive; }
  // "Registration active" while pairing runs (shown with a spinner), else "Start
  // registration".
  QString pairingButtonText() const;
  QStringList droneAddressTexts() const { return _drones.nodeAddressTexts(); }
  DroneRowsModel* droneRows() { return &_rows; }
  bool hasDrones() const { return !_drones.empty(); }
  QString emptyListText() const;

  Q_INVOKABLE void togglePairing();
  // The row at `row` of the list (ignored when out of range).
  Q_INVOKABLE void unregisterRow(int row);
  Task<> unregister(NodeAddress address);

 signals:
  void registrationActiveChanged();
  void dronesChanged();

 private:
  static Task<> runUnregister(std::function<Task<Status>(NodeAddress)> unregister, UserReporter* reporter,
                              NodeAddress address);

  Holder<bool>& _registrationActive;
  AllDronesProvider& _drones;
  PairingActions _actions;
  UserReporter& _reporter;
  bool _shownActive = false;
  DroneRowsModel _rows;
  Subscription _flagSubscription;
  Subscription _dronesSubscription;
};
