#pragma once
// Telemetry quality: the share of the aircraft's traffic the station receives
// (fromDroneQuality, from the station's PeerStats) and of the station's traffic the
// aircraft receives (toDroneQuality, from the aircraft's TelemetryStats), each over the
// last interval between two samples of its source.

#include <cstdint>
#include <memory>
#include <optional>

#include "varsk_transport/records/entities.h"
#include "proto/zelkora/proto/manet/proto_gen.h"
#include "kelvane/providers/state_holder.h"

struct TelemetryQualityStats {
  std::optional<double> fromDroneQuality;  // percent, 0..100
  std::optional<double> toDroneQuality;    // percent, 0..100
  bool operator==(const TelemetryQualityStats&) const = default;
};

// The percentage of useful packets over one interval of running counters: 0 when the
// counters went back (a reset) or nothing was expected; none when fewer than five useful
// packets arrived (the caller keeps its last figure); else 100 * received / expected,
// clamped to [0, 100].
std::optional<double> calculateTelemetryQuality(int64_t lost, int64_t received, int64_t skipped, int64_t previousLost,
                                                int64_t previousReceived, int64_t previousSkipped);

// Follows the two sample sources; every fresh sample is compared with the one before it
// (the previous sample is replaced on every event, also when it gives no figure).
class TelemetryQualityNotifier : public StateNotifier<TelemetryQualityStats> {
 public:
  TelemetryQualityNotifier(Holder<AsyncValue<PeerStats>>& peerStats, Holder<AsyncValue<TelemetryStats>>& telemetryStats);

  // The two event handlers, public for the holders' tests.
  void onPeerStats(const PeerStats& sample);
  void onTelemetryStats(const TelemetryStats& message);

 private:
  void forget();

  std::optional<PeerStats> _previousPeerStats;
  std::optional<TelemetryStats> _previousTelemetryStats;
  Subscription _peerSubscription;
  Subscription _telemetrySubscription;
};

// telemetryQualityProvider: the notifier's figures over the two statistics holders.
class TelemetryQualityProvider : public NotifierHolder<TelemetryQualityNotifier> {
 public:
  TelemetryQualityProvider(Holder<AsyncValue<PeerStats>>& peerStats, Holder<AsyncValue<TelemetryStats>>& telemetryStats,
                           QObject* parent = nullptr);
};
