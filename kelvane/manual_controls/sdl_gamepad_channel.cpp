/*
 * SDL's queued controller events become the channel's axis and button maps here, and each map goes
 * to the active listeners. The first listen, or allowBringUp for a held channel, loads SDL and
 * starts the subsystem; pollOnce then drains the queue, opens and closes controllers and feeds the
 * translator, whose sink is deliver. A completed poll ends in schedulePolls, which picks the next
 * rate from the open controllers and the folder watch. Handlers run inside these calls and may
 * cancel or drop the channel, so the listener list is copied before they are called.
 */
#include "kelvane/manual_controls/sdl_gamepad_channel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFileInfo>

#include "common/logger/logger.h"
#include "kelvane/manual_controls/sdl_library.h"

// pollOnce casts SDL's axis and button numbers straight to PadAxis and PadButton, so these points
// of the two enums must match SDL's; a shift fails the build instead of reporting one control as
// another.
static_assert(int(PadAxis::leftX) == SDL_CONTROLLER_AXIS_LEFTX);
static_assert(int(PadAxis::triggerRight) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
static_assert(int(PadAxis::count) == SDL_CONTROLLER_AXIS_MAX);
static_assert(int(PadButton::a) == SDL_CONTROLLER_BUTTON_A);
static_assert(int(PadButton::rightShoulder) == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
static_assert(int(PadButton::dpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(int(PadButton::touchpad) == SDL_CONTROLLER_BUTTON_TOUCHPAD);
static_assert(int(PadButton::count) == SDL_CONTROLLER_BUTTON_MAX);

// ---------------------------------------------------------------- translator

double GamepadChannelTranslator::normalize(PadAxis axis, int raw) {
  // Dividing by 32767 takes the lowest reading, -32768, to about -1.00003, which the clamp brings
  // back to -1. A trigger reading below zero counts as 0.
  double v = double(raw) / 32767.0;
  if (axis == PadAxis::triggerLeft || axis == PadAxis::triggerRight) return std::clamp(v, 0.0, 1.0);
  return std::clamp(v, -1.0, 1.0);
}

QVariantMap GamepadChannelTranslator::axisMap(int64_t deviceId, int axisId, double value) {
  return QVariantMap{{QStringLiteral("method"), QStringLiteral("onAxisEvent")},
                     {QStringLiteral("deviceId"), qint64(deviceId)},
                     {QStringLiteral("axisId"), axisId},
                     {QStringLiteral("value"), value}};
}

QVariantMap GamepadChannelTranslator::buttonMap(int64_t deviceId, int64_t keyCode, bool pressed) {
  return QVariantMap{{QStringLiteral("method"), QStringLiteral("onButtonEvent")},
                     {QStringLiteral("deviceId"), qint64(deviceId)},
                     {QStringLiteral("keyCode"), qint64(keyCode)},
                     {QStringLiteral("action"), pressed ? QStringLiteral("down") : QStringLiteral("up")}};
}

void GamepadChannelTranslator::axisMoved(int64_t deviceId, PadAxis axis, int raw) {
  auto id = GamepadNumbers::axisId(axis);
  if (!id) return;
  Device& device = _devices[deviceId];
  double value = normalize(axis, raw);
  device.axes[*id] = value;
  _sink(axisMap(deviceId, *id, value));
  // A trigger is an axis and a button at once: its axis map goes out first, then a button map only
  // when a threshold is crossed. The held set decides whether the press or the release threshold
  // applies, so moving a pressed trigger further does not repeat the press.
  if (axis == PadAxis::triggerLeft || axis == PadAxis::triggerRight) {
    int64_t code = axis == PadAxis::triggerLeft ? GamepadNumbers::triggerLeftButton : GamepadNumbers::triggerRightButton;
    bool held = device.held.count(code) != 0;
    if (!held && value >= GamepadNumbers::triggerPressAt) reportButton(deviceId, device, code, true);
    else if (held && value < GamepadNumbers::triggerReleaseBelow) reportButton(deviceId, device, code, false);
  }
}

void GamepadChannelTranslator::buttonChanged(int64_t deviceId, PadButton button, bool pressed) {
  auto code = GamepadNumbers::buttonCode(button);
  if (!code) return;
  reportButton(deviceId, _devices[deviceId], *code, pressed);
}

void GamepadChannelTranslator::reportButton(int64_t deviceId, Device& device, int64_t code, bool pressed) {
  if (pressed) device.held.insert(code);
  else device.held.erase(code);
  _sink(buttonMap(deviceId, code, pressed));
}

void GamepadChannelTranslator::deviceRemoved(int64_t deviceId) {
  auto it = _devices.find(deviceId);
  if (it == _devices.end()) return;
  // Taken out of the map before anything is reported, so a repeated removal finds nothing. A stick
  // last reported at 0.7 with one button held gives two maps: that axis at 0.0, then the button
  // up.
  Device device = std::move(it->second);
  _devices.erase(it);
  for (const auto& [axisId, value] : device.axes)
    if (value != 0.0) _sink(axisMap(deviceId, axisId, 0.0));
  for (int64_t code : device.held) _sink(buttonMap(deviceId, code, false));
}

// ---------------------------------------------------------------- SDL layer

SdlGamepadChannel::SdlGamepadChannel(Clock& clock, Millis pollPeriod, QStringList deviceFolders,
                                     std::string sdlLibrary, BringUp bringUp)
    : _clock(clock),
      _pollPeriod(pollPeriod),
      _sdlLibrary(std::move(sdlLibrary)),
      _translator([this](const QVariantMap& m) { deliver(m); }),
      _deviceFolders(std::move(deviceFolders)),
      _held(bringUp == BringUp::held) {
  QObject::connect(&_watcher, &QFileSystemWatcher::directoryChanged, [this] { devicesChanged(); });
}

std::string SdlGamepadChannel::defaultSdlLibrary() { return SdlLibrary::kDefaultName; }

SdlGamepadChannel::~SdlGamepadChannel() {
  for (auto& l : _listeners) l->active = false;
  _listeners.clear();
  shutDown();
}

Subscription SdlGamepadChannel::listen(EventHandler onEvent, ErrorHandler onError) {
  auto listener = std::make_shared<Listener>(Listener{std::move(onEvent), std::move(onError), true});
  _listeners.push_back(listener);
  // The listener is registered first and stays so when the bring-up fails; its error handler then
  // runs before listen returns. As _ready remains false, the next listen tries again.
  if (!_ready && !_held) {
    std::string error;
    if (!bringUp(error) && listener->onError) listener->onError(error);
  }
  Lifetime::Token life = _life.token();
  return Subscription([this, life, listener] {
    listener->active = false;
    // A subscription may outlive the channel, so the token is checked before any member is
    // touched.
    if (life.expired()) return;
    std::erase(_listeners, listener);
    if (_listeners.empty()) shutDown();
  });
}

void SdlGamepadChannel::allowBringUp() {
  // The hold is lifted even when nobody listens yet, so that the next listen brings SDL up itself.
  if (!std::exchange(_held, false) || _listeners.empty() || _ready) return;
  std::string error;
  if (bringUp(error)) return;
  Lifetime::Token life = _life.token();
  auto listeners = _listeners;
  for (auto& l : listeners) {
    if (l->active && l->onError) l->onError(error);
    if (life.expired()) return;
  }
}

bool SdlGamepadChannel::bringUp(std::string& error) {
  if (!_sdl) {
    std::string reason;
    _sdl = SdlLibrary::load(_sdlLibrary, reason);
    if (!_sdl) {
      error = "Gamepad input unavailable: " + reason;
      return false;
    }
  }
  // No window of SDL's: events must flow without focus, and SDL must leave the
  // process's signal handling and video alone.
  _sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  _sdl->setHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  _sdl->setHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (_sdl->initSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    error = std::string("Gamepad input unavailable: ") + _sdl->getError();
    return false;
  }
  _ready = true;
  watchDevices();
  // With no controller open yet, this starts a timer only where no folder could be watched;
  // elsewhere the single first poll is enough until something changes.
  schedulePolls();
  // The controllers already plugged in are queued as added: opened at the first poll.
  _firstPoll = _clock.singleShot(Millis(0), [this] { pollOnce(); });
  logInfo("Gamepad input: SDL game controllers ready (" + std::to_string(_sdl->numJoysticks()) + " joystick(s))");
  return true;
}

void SdlGamepadChannel::watchDevices() {
  for (const QString& folder : _deviceFolders) {
    if (!_watcher.directories().contains(folder) && QFileInfo(folder).isDir()) _watcher.addPath(folder);
  }
}

void SdlGamepadChannel::devicesChanged() {
  if (!_ready) return;
  watchDevices();  // a device folder made meanwhile (/dev/input with the first device)
  // Each change moves the deadline: changes at 0 s and 3 s keep the idle polls going until 8 s. It
  // is set before pollOnce, whose closing schedulePolls reads it.
  _settleUntil = _clock.now() + std::chrono::duration_cast<Micros>(kPlugSettleTime);
  pollOnce();
}

void SdlGamepadChannel::schedulePolls() {
  if (_settleUntil && _clock.now() >= *_settleUntil) _settleUntil.reset();
  std::optional<Millis> period;
  // An open controller gets the full rate. The idle rate is never faster than the configured one:
  // with a poll period of 1000 ms it is 1000 ms, not 250.
  if (!_controllers.empty()) period = _pollPeriod;
  else if (_settleUntil || !watchingDevices()) period = std::max(kIdlePollPeriod, _pollPeriod);
  if (!period) {
    _pollTimer.reset();
    _timerPeriod = Millis(0);
    return;
  }
  // Completed polls come through here; making the timer anew at an unchanged period would restart
  // its countdown each time.
  if (_pollTimer && *period == _timerPeriod) return;
  // May run inside the present timer's own call: the clock's timers may be dropped there.
  _pollTimer = _clock.periodic(*period, [this] { pollOnce(); });
  _timerPeriod = *period;
}

void SdlGamepadChannel::shutDown() {
  _pollTimer.reset();
  _firstPoll.reset();
  _settleUntil.reset();
  if (const QStringList watched = _watcher.directories(); !watched.isEmpty()) _watcher.removePaths(watched);
  if (!_ready) return;
  for (auto& [id, controller] : _controllers) _sdl->gameControllerClose(static_cast<SDL_GameController*>(controller));
  _controllers.clear();
  _sdl->quitSubSystem(SDL_INIT_GAMECONTROLLER);
  _ready = false;
}

void SdlGamepadChannel::deliver(const QVariantMap& event) {
  QVariant v(event);
  // A handler may listen or cancel during the delivery. Walking a copy keeps the loop valid, the
  // flag skips those cancelled meanwhile, and a listener added now starts with the next event.
  auto listeners = _listeners;
  for (auto& l : listeners)
    if (l->active && l->onEvent) l->onEvent(v);
}

void SdlGamepadChannel::pollOnce() {
  if (!_ready) return;
  Lifetime::Token life = _life.token();
  SDL_Event e;
  while (_sdl->pollEvent(&e)) {
    switch (e.type) {
      case SDL_CONTROLLERDEVICEADDED: {
        // which: the device index here; events below carry the instance id.
        SDL_GameController* controller = _sdl->gameControllerOpen(e.cdevice.which);
        if (!controller) {
          logDebug(std::string("Gamepad could not be opened: ") + _sdl->getError());
          break;
        }
        int64_t id = _sdl->joystickInstanceId(_sdl->gameControllerGetJoystick(controller));
        // SDL counts the opens of a controller and returns the same object for a second one, so
        // the count must go back to match the single close made later.
        if (_controllers.count(id)) {
          _sdl->gameControllerClose(controller);  // already open: drop the extra reference
          break;
        }
        _controllers[id] = controller;
        const char* name = _sdl->gameControllerName(controller);
        logInfo("Gamepad connected: " + std::string(name ? name : "unknown") + " (device " + std::to_string(id) + ")");
        break;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        int64_t id = e.cdevice.which;
        auto it = _controllers.find(id);
        // A controller that could not be opened has no entry here, yet its removal is still logged
        // and passed on; the translator ignores a device it has no record of.
        if (it != _controllers.end()) {
          _sdl->gameControllerClose(static_cast<SDL_GameController*>(it->second));
          _controllers.erase(it);
        }
        logInfo("Gamepad disconnected (device " + std::to_string(id) + ")");
        _translator.deviceRemoved(id);
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis < SDL_CONTROLLER_AXIS_MAX)
          _translator.axisMoved(e.caxis.which, PadAxis(e.caxis.axis), e.caxis.value);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX)
          _translator.buttonChanged(e.cbutton.which, PadButton(e.cbutton.button), e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      default:
        break;  // joystick-level and other events: the controller events carry it all
    }
    // A listener may have dropped the channel from inside a delivery.
    if (life.expired() || !_ready) return;
  }
  // Reached only with the queue empty: the first controller opened above switches to the full
  // rate, and the last one closed drops back to idle polls or none.
  schedulePolls();
}
