#pragma once
// DroneCache: the in-memory mirror of registered_drones, an insertion-ordered map from
// node address to aircraft. Listeners are told (synchronously) after every put, remove
// and clear, whether or not anything changed; replacing an address keeps its place.

#include <optional>
#include <utility>
#include <vector>

#include "async/stream.h"
#include "entities/registered_drone.h"

class DroneCache : public ChangeNotifier {
 public:
  void put(NodeAddress address, RegisteredDrone drone) {
    auto it = find(address);
    if (it != _entries.end()) it->second = std::move(drone);
    else _entries.emplace_back(address, std::move(drone));
    notifyListeners();
  }
  void remove(NodeAddress address) {
    auto it = find(address);
    if (it != _entries.end()) _entries.erase(it);
    notifyListeners();
  }
  void clear() {
    _entries.clear();
    notifyListeners();
  }
  std::optional<RegisteredDrone> get(NodeAddress address) const {
    for (const auto& [a, d] : _entries)
      if (a == address) return d;
    return std::nullopt;
  }
  std::vector<RegisteredDrone> values() const {
    std::vector<RegisteredDrone> out;
    for (const auto& e : _entries) out.push_back(e.second);
    return out;
  }
  size_t size() const { return _entries.size(); }

 private:
  using Entries = std::vector<std::pair<NodeAddress, RegisteredDrone>>;
  Entries::iterator find(NodeAddress address) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it)
      if (it->first == address) return it;
    return _entries.end();
  }
  Entries _entries;
};
