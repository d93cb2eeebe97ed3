#pragma once
// Values shared by the terrain cache, the map-tile cache and the sector downloads.

#include <cstdint>
#include <functional>
#include <memory>

// The edges of an area in degrees (here: a terrain sector whose tiles a deletion keeps).
struct TerrainBounds {
  double south = 0;
  double west = 0;
  double north = 0;
  double east = 0;
  bool operator==(const TerrainBounds&) const = default;
};

// A flag that a running prefetch reads between batches. Once cancelled it stays so.
class DownloadCancellationToken {
 public:
  bool isCancelled() const { return _cancelled; }
  void cancel() { _cancelled = true; }

 private:
  bool _cancelled = false;
};
using CancellationTokenPtr = std::shared_ptr<DownloadCancellationToken>;

// (done, total): done is the running count of tiles available so far.
using PrefetchProgress = std::function<void(int64_t done, int64_t total)>;
