/*
 * Runs the ask-and-retry loop as a coroutine over a shared State, not over the requester, so the
 * loop can still finish after the object is destroyed. start() launches it, dispose() raises a
 * flag and ends a pending pause, and the loop checks that flag after each wait before it touches
 * the holder.
 */
#include "kelvane/service_manager/device_description_requester.h"

#include "common/logger/logger.h"

DeviceDescriptionRequester::DeviceDescriptionRequester(DevicesDescriptionNotifier& holder, Clock& clock) {
  _state->holder = &holder;
  _state->clock = &clock;
}

DeviceDescriptionRequester::~DeviceDescriptionRequester() { dispose(); }

void DeviceDescriptionRequester::start(DroneController& controller) {
  if (_state->disposed || _state->started) return;
  _state->started = true;
  (void)run(_state, &controller, controller.aliveToken());
}

void DeviceDescriptionRequester::dispose() {
  if (_state->disposed) return;
  _state->disposed = true;
  // A pending pause ends now, so the loop leaves at once instead of 5 s later.
  if (_state->pause) {
    // Copied out and cleared first: if complete() resumes the loop at once, the loop's own reset
    // of state->pause would otherwise destroy the completer in use.
    Completer<Unit> pause = *_state->pause;
    _state->pause.reset();
    pause.complete(Unit{});
  }
}

bool DeviceDescriptionRequester::isTimeoutFailure(const ErrorPtr& error) { return isCausedByTimeout(error); }

Task<> DeviceDescriptionRequester::run(std::shared_ptr<State> state, DroneController* controller,
                                       Lifetime::Token controllerLife) {
  state->running = true;
  while (!state->disposed) {
    // The raw controller pointer is used only after its token shows it is still alive.
    if (controllerLife.expired()) break;
    auto request = controller->requestDevicesDescription();
    Result<VehicleDevicesDescription> answer = co_await std::move(request);
    if (state->disposed) break;
    if (answer.ok()) {
      state->holder->set(std::move(answer).value());
      break;
    }
    const ErrorPtr& error = answer.error();
    if (!isTimeoutFailure(error)) {
      if (error->level() > ZeLogLevel::debug) logError(error->format());
      else logDebug(error->format());
    }
    if (controllerLife.expired()) break;
    Completer<Unit> pause;
    state->pause = pause;
    Completer<Unit> ring = pause;
    // A local, so the timer lives in the coroutine frame for the whole wait.
    Timer timer = state->clock->singleShot(kRetryDelay, [ring]() mutable { ring.complete(Unit{}); });
    auto wait = pause.wait();
    (void)co_await std::move(wait);
    state->pause.reset();
  }
  state->running = false;
}
