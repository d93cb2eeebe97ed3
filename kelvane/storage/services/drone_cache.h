#pragma once
// DroneCache: the in-memory mirror of registered_drones, an insertion-ordered map from
// node address to aircraft (the common notifying Cache). Listeners are told
// (synchronously) after every put, remove and clear, whether or not anything changed;
// replacing an address keeps its place.

#include <vector>

#include "common/cache/cache.h"
#include "kelvane/storage/entities/registered_drone.h"

class DroneCache : public Cache<NodeAddress, RegisteredDrone> {
 public:
  std::vector<RegisteredDrone> values() const { return all(); }
};
