/*
 * Turns successive samples of running packet counters into a percentage received, one figure for
 * each direction of the link. A listener hands each fresh sample to its handler, which stores it
 * as the new baseline, computes over the difference from the old one and publishes only its own
 * field, so the other direction's figure survives. When either source is emptied, both baselines
 * and both figures go together, and each direction then needs two new samples before it reports
 * again.
 */
#include "kelvane/app/aircraft_state/telemetry_quality.h"

#include <algorithm>

std::optional<double> calculateTelemetryQuality(int64_t lost, int64_t received, int64_t skipped, int64_t previousLost,
                                                int64_t previousReceived, int64_t previousSkipped) {
  const int64_t dReceived = received - previousReceived;
  const int64_t dSkipped = skipped - previousSkipped;
  const int64_t dLost = lost - previousLost;
  // Tested on its own because losses can hide a restart: received 150 to 10 gives -140, and with
  // 200 newly lost the denominator would still be 60.
  if (dReceived < 0) return 0.0;
  const int64_t denominator = dLost + dReceived - dSkipped;
  if (denominator <= 0) return 0.0;
  // Comes after the denominator test, so an interval without traffic gives 0, while four packets
  // with nothing lost give no figure.
  if (dReceived - dSkipped < 5) return std::nullopt;
  return std::clamp(100.0 * double(dReceived) / double(denominator), 0.0, 100.0);
}

TelemetryQualityNotifier::TelemetryQualityNotifier(Holder<AsyncValue<PeerStats>>& peerStats,
                                                   Holder<AsyncValue<TelemetryStats>>& telemetryStats)
    : StateNotifier<TelemetryQualityStats>(TelemetryQualityStats{}) {
  // Only fresh events are samples: a source restarting (loading) is not one. A source
  // emptied (another aircraft, or none) ends the figures: they were the previous
  // aircraft's.
  _peerSubscription = peerStats.listen([this](const AsyncValue<PeerStats>&, const AsyncValue<PeerStats>& next) {
    if (next.isData()) onPeerStats(*next.value());
    if (next.isLoading() && !next.hasValue()) forget();
  });
  _telemetrySubscription =
      telemetryStats.listen([this](const AsyncValue<TelemetryStats>&, const AsyncValue<TelemetryStats>& next) {
        if (next.isData()) onTelemetryStats(*next.value());
        if (next.isLoading() && !next.hasValue()) forget();
      });
}

void TelemetryQualityNotifier::forget() {
  _previousPeerStats.reset();
  _previousTelemetryStats.reset();
  // The comparison avoids publishing the empty state again, for instance when both sources are
  // emptied one after the other.
  if (state() != TelemetryQualityStats{}) setState(TelemetryQualityStats{});
}

void TelemetryQualityNotifier::onPeerStats(const PeerStats& sample) {
  // Stored before the early returns, so intervals are never joined: four useful packets per sample
  // never add up to a new figure.
  std::optional<PeerStats> previous = std::exchange(_previousPeerStats, sample);
  if (!previous) return;
  auto quality = calculateTelemetryQuality(sample.dataLost, sample.dataReceived, sample.dataDuplicate,
                                           previous->dataLost, previous->dataReceived, previous->dataDuplicate);
  if (!quality) return;
  TelemetryQualityStats next = state();
  next.fromDroneQuality = quality;
  setState(next);
}

void TelemetryQualityNotifier::onTelemetryStats(const TelemetryStats& message) {
  std::optional<TelemetryStats> previous = std::exchange(_previousTelemetryStats, message);
  if (!previous) return;
  auto quality = calculateTelemetryQuality(message.packets_lost, message.packets_received, message.packets_skipped,
                                           previous->packets_lost, previous->packets_received,
                                           previous->packets_skipped);
  if (!quality) return;
  TelemetryQualityStats next = state();
  next.toDroneQuality = quality;
  setState(next);
}

TelemetryQualityProvider::TelemetryQualityProvider(Holder<AsyncValue<PeerStats>>& peerStats,
                                                   Holder<AsyncValue<TelemetryStats>>& telemetryStats, QObject* parent)
    : NotifierHolder<TelemetryQualityNotifier>(std::make_unique<TelemetryQualityNotifier>(peerStats, telemetryStats),
                                               parent) {}
