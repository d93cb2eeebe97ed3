/*
 * Turns the active aircraft's sources into holders that can be read and listened to. Most go
 * through ActiveAircraftBinding::follow, whose callback drops the old source, resets the value and
 * attaches to the new manager, in that order. The online flag instead watches the position holder,
 * the description combines two holders, and the video gate depends on whether it is watched.
 * Callbacks capture this, so timers and subscriptions must end before the holder does.
 */
#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"

void ActiveAircraftBinding::follow(ActiveDroneManagerHolder& active, Bind bind) {
  auto live = [](const DroneManagerPtr& manager) { return manager && !manager->disposed() ? manager : nullptr; };
  // Called directly, before listening, so a holder made while an aircraft is already active
  // attaches inside its own constructor.
  bind(live(active.value()));
  // The lambda keeps copies of bind and live, as it outlives this call.
  _subscription = active.listen([bind, live](const DroneManagerPtr& previous, const DroneManagerPtr& next) {
    if (previous == next) return;  // the same aircraft republished
    bind(live(next));
  });
}

PeerStatsProvider::PeerStatsProvider(ActiveDroneManagerHolder& active, Clock& clock, QObject* parent)
    : StreamHolder<PeerStats>(parent), _clock(clock) {
  _binding.follow(active, [this](const DroneManagerPtr& manager) {
    // The old timer goes before the value is cleared, so no tick for the previous aircraft can
    // fill it again.
    _timer = Timer();
    clear();
    if (!manager) return;
    // The timer would otherwise keep the manager alive for as long as it runs. A tick that finds
    // the manager gone or disposed adds nothing and leaves the last sample in place.
    std::weak_ptr<DroneManager> weak = manager;
    _timer = _clock.periodic(samplePeriod, [this, weak] {
      auto m = weak.lock();
      if (!m || m->disposed()) return;
      addData(m->droneController().peerStats());
    });
  });
}

UdpTrafficStatsProvider::UdpTrafficStatsProvider(ActiveDroneManagerHolder& active, QObject* parent)
    : StreamHolder<UdpTrafficStats>(parent) {
  _binding.follow(active, [this](const DroneManagerPtr& manager) {
    // Cancelled before clear(), so that a sample from the previous aircraft cannot land in the
    // emptied holder.
    _samples.cancel();
    clear();
    if (!manager) return;
    _samples = manager->droneController().udpTrafficStats().listen(
        [this](const UdpTrafficStats& sample) { addData(sample); });
  });
}

VideoGateStatsProvider::VideoGateStatsProvider(VideoStreamsStatsSource source, Clock& clock, QObject* parent)
    : StreamHolder<std::vector<VideoStreamStats>>(parent), _source(std::move(source)), _clock(clock) {
  setWatchedHook([this](bool watched) {
    if (!watched) {
      _timer.reset();
      return;
    }
    // An empty source still produces samples, each an empty list, so a watched holder leaves
    // loading either way.
    _timer = _clock.periodic(samplePeriod,
                             [this] { addData(_source ? _source() : std::vector<VideoStreamStats>{}); });
  });
}

// The hook captures this and uses _timer, but is kept by the base class, which outlives this
// class's members. Removing it here stops it from being called after they are gone.
VideoGateStatsProvider::~VideoGateStatsProvider() { setWatchedHook({}); }

DroneOnlineProvider::DroneOnlineProvider(Holder<AsyncValue<VehiclePosition>>& positions, Clock& clock,
                                         QObject* parent)
    : StreamHolder<bool>(parent), _clock(clock) {
  // Only a fresh position counts: the holder turning loading is no sign of life, and
  // the holder emptied (another aircraft, or none) leaves nothing known.
  _positions = positions.listen([this](const AsyncValue<VehiclePosition>&, const AsyncValue<VehiclePosition>& next) {
    // Loading without a value means the position holder was cleared. The flag then becomes unknown
    // rather than false, and the check stops.
    if (next.isLoading() && !next.hasValue()) {
      _lastSeen.reset();
      _timer = Timer();
      if (!_disposed) clear();
      return;
    }
    // Passes over errors, and loading that still carries an earlier value; neither renews
    // _lastSeen.
    if (!next.isData()) return;
    _lastSeen = _clock.now();
    emitFlag(true);
    // The check runs only from a fresh position until the aircraft is found offline: a
    // station without an aircraft (or with one gone quiet) does not wake for it.
    if (!_timer && !_disposed) {
      // Later positions move _lastSeen but do not restart the timer. With positions at 0 s and 0.5
      // s the checks at 1 s and 2 s find ages of 0.5 s and 1.5 s, and the one at 3 s finds 2.5 s
      // and reports offline.
      _timer = _clock.periodic(checkPeriod, [this] {
        if (!_lastSeen || _clock.now() - *_lastSeen < offlineAfter) return;
        emitFlag(false);
        // Emptying _timer is also what lets the next position start a new check.
        _timer = Timer();
      });
    }
  });
}

DroneOnlineProvider::~DroneOnlineProvider() { dispose(); }

void DroneOnlineProvider::dispose() {
  // Set first, so that emitFlag() and the listener do nothing more even if one of them is already
  // running.
  _disposed = true;
  _timer = Timer();
  _positions.cancel();
}

void DroneOnlineProvider::emitFlag(bool online) {
  if (_disposed) return;
  // isData() guards the dereference: after clear() there is no value to compare, so the first flag
  // is always emitted.
  if (value().isData() && *value().value() == online) return;
  addData(online);
}

VehicleDevicesDescriptionProvider::VehicleDevicesDescriptionProvider(
    ActiveDroneManagerHolder& active, Holder<std::optional<VehicleDevicesDescription>>& description, QObject* parent)
    : Holder<AsyncValue<VehicleDevicesDescription>>(parent), _active(active), _description(description) {
  recompute();
  _activeSubscription = active.listen([this](const DroneManagerPtr&, const DroneManagerPtr&) { recompute(); });
  _descriptionSubscription =
      description.listen([this](const std::optional<VehicleDevicesDescription>&,
                                const std::optional<VehicleDevicesDescription>&) { recompute(); });
}

// Reads both holders afresh whichever of them changed, so the result does not depend on which
// notifies first. next stays in its default state unless a live manager and a description are both
// present.
void VehicleDevicesDescriptionProvider::recompute() {
  const DroneManagerPtr& manager = _active.value();
  const auto& description = _description.value();
  AsyncValue<VehicleDevicesDescription> next;
  if (manager && !manager->disposed() && description) next = AsyncValue<VehicleDevicesDescription>::data(*description);
  // _value is replaced before publish(), so a listener that calls value() already gets the new
  // one.
  AsyncValue<VehicleDevicesDescription> previous = std::exchange(_value, std::move(next));
  publish(previous, _value);
}

TotalStatusTextProvider::TotalStatusTextProvider(ActiveDroneManagerHolder& active, QObject* parent)
    : Holder<StatusTextLogView>(parent) {
  _binding.follow(active, [this](const DroneManagerPtr& manager) {
    _texts.cancel();
    if (!manager) {
      set(StatusTextLogView{});
      return;
    }
    std::shared_ptr<const StatusTextLog> log = manager->droneController().statusTextLog();
    // The log keeps its listeners: a weak reference, so that neither keeps the other.
    _texts = manager->droneController().totalStatusText().addListener(
        [this, weak = std::weak_ptr<const StatusTextLog>(log)] {
          // The view carries the count at this moment, which tells apart two views of the same
          // log.
          if (std::shared_ptr<const StatusTextLog> texts = weak.lock()) set(StatusTextLogView{texts, texts->appended()});
        });
    // Read before the move below: braces are evaluated left to right, so log would already be null
    // when asked for its count.
    const uint64_t appended = log->appended();
    set(StatusTextLogView{std::move(log), appended});
  });
}

void TotalStatusTextProvider::set(StatusTextLogView next) {
  StatusTextLogView previous = std::exchange(_value, std::move(next));
  publish(previous, _value);
}
