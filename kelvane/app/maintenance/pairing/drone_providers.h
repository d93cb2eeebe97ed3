#pragma once
// The paired-aircraft holders.
//
//   allDronesProvider           AllDronesProvider: the stored aircraft in the storage
//                               cache's order, recomputed at every put, remove and clear
//                               of the cache (every notification, equal or not)
//   registrationActiveNotifier  RegistrationActiveNotifier: the registrator's flag,
//                               true while the pairing offer is broadcast
//
// Both forward notifiers that a service owns; the service must outlive the holder.

#include <functional>
#include <vector>

#include <QStringList>

#include "kelvane/storage/entities/registered_drone.h"
#include "kelvane/storage/services/drone_storage_service.h"
#include "kelvane/providers/state_holder.h"

// A node address as the pages show it: upper-case hexadecimal, no prefix, no leading
// zeros ("0" for zero).
QString nodeAddressText(NodeAddress address);

class AllDronesProvider : public Holder<std::vector<RegisteredDrone>> {
  Q_OBJECT
  Q_PROPERTY(QStringList nodeAddressTexts READ nodeAddressTexts NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  using Reader = std::function<std::vector<RegisteredDrone>()>;

  // Reads the list through `read` now and after every notification of `changes`.
  AllDronesProvider(ChangeNotifier& changes, Reader read, QObject* parent = nullptr);
  // The storage service's cache and getAllDrones.
  explicit AllDronesProvider(DroneStorageService& storage, QObject* parent = nullptr);

  const std::vector<RegisteredDrone>& value() const override { return _drones; }
  QStringList nodeAddressTexts() const;
  int count() const { return int(_drones.size()); }
  bool empty() const { return _drones.empty(); }

 private:
  Reader _read;
  std::vector<RegisteredDrone> _drones;
  Subscription _subscription;
};

class RegistrationActiveNotifier : public ChangeNotifierHolder<bool> {
  Q_OBJECT
  Q_PROPERTY(bool value READ value NOTIFY changed)

 public:
  using ChangeNotifierHolder<bool>::ChangeNotifierHolder;
};
