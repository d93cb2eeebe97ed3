/*
 * Mirrors the pairing flag and the aircraft list into properties and a row model for the page, and
 * turns its clicks into the injected operations. Changes flow one way: an operation never edits
 * the flag or the rows here; they change when their holders notify. Unpairing runs in a coroutine
 * that is independent of the page object.
 */
#include "kelvane/app/maintenance/pairing/registration_page_state.h"

#include <QtGlobal>

#include "common/logger/logger.h"
#include "kelvane/app/maintenance/pairing/pairing_texts.h"

RegistrationPageState::RegistrationPageState(Holder<bool>& registrationActive, AllDronesProvider& drones,
                                             PairingActions actions, UserReporter& reporter, QObject* parent)
    : QObject(parent),
      _registrationActive(registrationActive),
      _drones(drones),
      _actions(std::move(actions)),
      _reporter(reporter),
      _shownActive(registrationActive.value()) {
  // The shown flag is updated before the signal, so bindings that read it again get the new value.
  _flagSubscription = _registrationActive.listen([this](const bool&, const bool& next) {
    _shownActive = next;
    emit registrationActiveChanged();
  });
  // Listening reports only later changes, so the rows are filled once by hand.
  _rows.setAddressTexts(_drones.nodeAddressTexts());
  _dronesSubscription = _drones.listen([this](const auto&, const auto&) {
    // The rows are replaced before dronesChanged is emitted, so a handler finds rows and hasDrones
    // in agreement.
    _rows.setAddressTexts(_drones.nodeAddressTexts());
    emit dronesChanged();
  });
}

// The list is flat: a valid parent is a row, and rows have no children.
int DroneRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_addressTexts.size()); }

QVariant DroneRowsModel::data(const QModelIndex& index, int role) const {
  // A valid index has no negative row, so only the upper bound needs a test.
  if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount()) return {};
  return role == addressTextRole ? QVariant(_addressTexts[index.row()]) : QVariant();
}

QHash<int, QByteArray> DroneRowsModel::roleNames() const { return {{addressTextRole, "addressText"}}; }

void DroneRowsModel::setAddressTexts(QStringList texts) {
  beginResetModel();
  _addressTexts = std::move(texts);
  endResetModel();
}

QString RegistrationPageState::pairingButtonText() const {
  // QT_TRANSLATE_NOOP only marks the text for extraction and yields it unchanged. Its literal
  // context must equal kContext, or the lookup misses the translation.
  return _shownActive ? pairingText(kContext, QT_TRANSLATE_NOOP("RegistrationPage", "Registration active"))
                      : pairingText(kContext, QT_TRANSLATE_NOOP("RegistrationPage", "Start registration"));
}

QString RegistrationPageState::emptyListText() const { return pairingText(kContext, QT_TRANSLATE_NOOP("RegistrationPage", "No drones registered yet")); }

void RegistrationPageState::togglePairing() {
  // Chosen by the flag as shown, so a click does what the button's state implies.
  const auto& action = _shownActive ? _actions.stopRegistration : _actions.startRegistration;
  if (!action) {
    logError("Registration page: no pairing operation available");
    return;
  }
  auto running = action();
}

void RegistrationPageState::unregisterRow(int row) {
  const std::vector<RegisteredDrone>& drones = _drones.value();
  if (row < 0 || size_t(row) >= drones.size()) return;
  // The address is passed by value, so the list may change during the unpairing without altering
  // which aircraft is meant.
  auto running = unregister(drones[size_t(row)].nodeAddress);
}

Task<> RegistrationPageState::unregister(NodeAddress address) {
  return runUnregister(_actions.unregister, &_reporter, address);
}

// Static, with the operation and address copied into the coroutine's frame, so it can finish after
// the page is destroyed. Only the reporter is reached by pointer.
Task<> RegistrationPageState::runUnregister(std::function<Task<Status>(NodeAddress)> unregister,
                                            UserReporter* reporter, NodeAddress address) {
  // A missing operation keeps this failure and is reported like a failed one.
  Status done = Status(makeInternalError("No unregister operation available"));
  if (unregister) {
    auto unpairing = unregister(address);
    done = co_await std::move(unpairing);
  }
  if (done.ok()) {
    reporter->reportUserStr(pairingText(kContext, QT_TRANSLATE_NOOP("RegistrationPage", "Drone unregistered")));
    co_return;
  }
  reporter->reportUserError(
      makeUserError(pairingText(kContext, QT_TRANSLATE_NOOP("RegistrationPage", "Failed to unregister drone")).toStdString(), done.error()));
}
