#pragma once

#include <cstdint>

// One video stream's figures for the statistics screen.
struct VideoStreamStats {
  uint32_t nodeAddress = 0;
  uint8_t streamId = 0;
  bool isActive = false;  // a fragment decrypted less than 5 s ago
  uint32_t minRoundtrip = 0;  // us, from the aircraft's latest StreamStats
  uint32_t maxRoundtrip = 0;  // us
  uint32_t bitrate = 0;       // bit/s
  uint32_t retransmits = 0;
  uint64_t lostFrames = 0;
  uint64_t delayedFrames = 0;  // always 0
  uint64_t duplicates = 0;

  bool operator==(const VideoStreamStats&) const = default;
};
