/*
 * Keeps one log service recording whichever aircraft the holder currently names: each change stops
 * the service and restarts it only when both streams are set.
 */
#include "kelvane/providers/log_providers.h"

UlgLogServiceProvider::UlgLogServiceProvider(Holder<AppConfig>& config, ActiveAircraftHolder& aircraft,
                                             UlgLogServiceFactory factory, QObject* parent)
    : Holder<UlgLogService*>(parent) {
  const int sizeMb = config.value().logBufferSizeMb;
  _service = factory ? factory(sizeMb) : std::make_unique<UlgLogService>(sizeMb);
  // value() returns a reference to this pointer, so it needs a member that outlives the call.
  _servicePointer = _service.get();
  startOn(aircraft.value());
  _aircraftSubscription = aircraft.listen(
      [this](const AircraftMessageStreams&, const AircraftMessageStreams& next) { startOn(next); });
  _configSubscription = config.listen(
      [this](const AppConfig&, const AppConfig& next) { _service->updateMaxBufferSize(next.logBufferSizeMb); });
}

UlgLogServiceProvider::~UlgLogServiceProvider() { dispose(); }

void UlgLogServiceProvider::dispose() {
  // Both subscriptions go first, so no later aircraft change can restart the stopped service.
  _aircraftSubscription.cancel();
  _configSubscription.cancel();
  if (_service) _service->stop();
}

void UlgLogServiceProvider::startOn(const AircraftMessageStreams& streams) {
  _service->stop();
  if (streams.active()) _service->start(*streams.incoming, *streams.outgoing);
}
