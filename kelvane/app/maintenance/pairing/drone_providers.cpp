/*
 * Keeps a copy of the stored aircraft list, reads it again at every notification and publishes the
 * new list together with the one it replaced.
 */
#include "kelvane/app/maintenance/pairing/drone_providers.h"

QString nodeAddressText(NodeAddress address) { return QString::number(address.value(), 16).toUpper(); }

// The first read happens in the initialiser list, so _read must stay declared before _drones.
AllDronesProvider::AllDronesProvider(ChangeNotifier& changes, Reader read, QObject* parent)
    : Holder<std::vector<RegisteredDrone>>(parent), _read(std::move(read)), _drones(_read()) {
  _subscription = changes.addListener([this] {
    // The new list is in place before publish, so a listener that reads the provider back finds
    // the list it was handed.
    std::vector<RegisteredDrone> previous = std::exchange(_drones, _read());
    publish(previous, _drones);
  });
}

AllDronesProvider::AllDronesProvider(DroneStorageService& storage, QObject* parent)
    : AllDronesProvider(
          storage.cache(), [service = &storage] { return service->getAllDrones(); }, parent) {}

QStringList AllDronesProvider::nodeAddressTexts() const {
  QStringList out;
  for (const RegisteredDrone& drone : _drones) out << nodeAddressText(drone.nodeAddress);
  return out;
}
