#pragma once
// Our gamepad channel over SDL2's game-controller API.
//
// GamepadChannelTranslator turns controller changes (already in PadAxis / PadButton terms)
// into the channel's maps, with the numbers of gamepad_numbers.h, and remembers per device
// what it reported, so that a gamepad unplugged with its sticks deflected reports every
// deflected axis as 0 (and every held button as released) at once.
//
// SdlGamepadChannel polls SDL's event queue from a periodic timer of the injected clock
// on the one event loop (no thread of ours): at the full rate while a controller is open.
// While none is, nothing polls: the device folders (/dev/input, where the kernel makes a
// gamepad's event node the moment it is plugged in, and /dev, for that folder itself and
// the raw HID nodes SDL also reads) are watched, and a change there polls at the idle
// period for a few seconds, long enough for SDL to see the device once the system has
// set it up (permissions, udev's announcement). A plugged gamepad is thus noticed within
// one idle period, as when the queue was polled at that period all along, while a
// station without one does not wake for it. Where no device folder can be watched the
// queue is polled at the idle period throughout. Bringing the subsystem up polls once,
// for the controllers already plugged in.
//
// SDL2 itself is loaded at the first bring-up (sdl_library.h), not linked. The
// game-controller subsystem is brought up at the first listen and shut down when the
// last listener goes; it needs no window and no video driver. A channel made held waits
// for allowBringUp() instead (the station holds it until its window's first frame, which
// SDL's loading and device scan would otherwise delay), its listeners meanwhile
// listening but getting nothing. When SDL2 cannot be loaded or the subsystem cannot be
// brought up (no joystick support on the machine) the listener is told once through its
// error handler and simply gets no gamepad events.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QFileSystemWatcher>
#include <QStringList>
#include <QVariantMap>

#include "common/async/lifetime.h"
#include "kelvane/manual_controls/gamepad_channel.h"
#include "kelvane/manual_controls/gamepad_numbers.h"
#include "common/time/monotonic_clock.h"

struct SdlLibrary;

class GamepadChannelTranslator {
 public:
  using Sink = std::function<void(const QVariantMap&)>;
  explicit GamepadChannelTranslator(Sink sink) : _sink(std::move(sink)) {}

  // raw: the controller's reading, -32768..32767 (triggers 0..32767).
  void axisMoved(int64_t deviceId, PadAxis axis, int raw);
  void buttonChanged(int64_t deviceId, PadButton button, bool pressed);
  // Every axis reported as non-zero goes to 0, every held button up; the device is
  // forgotten.
  void deviceRemoved(int64_t deviceId);

  // Sticks -1..1, triggers 0..1.
  static double normalize(PadAxis axis, int raw);

  static QVariantMap axisMap(int64_t deviceId, int axisId, double value);
  static QVariantMap buttonMap(int64_t deviceId, int64_t keyCode, bool pressed);

 private:
  struct Device {
    std::map<int, double> axes;  // by axis id, last reported
    std::set<int64_t> held;      // key codes reported down
  };
  void reportButton(int64_t deviceId, Device& device, int64_t code, bool pressed);

  Sink _sink;
  std::map<int64_t, Device> _devices;
};

class SdlGamepadChannel : public GamepadChannel {
 public:
  // The poll period while a controller is open.
  static constexpr Millis kPollPeriod{10};
  // After a change in the device folders (or throughout, where none can be watched):
  // often enough to notice a gamepad being plugged in at once.
  static constexpr Millis kIdlePollPeriod{250};
  // How long a change in the device folders keeps the idle polls going.
  static constexpr Millis kPlugSettleTime{5000};

  // The folders whose changes tell of a device plugged in or out.
  static QStringList defaultDeviceFolders() { return {QStringLiteral("/dev/input"), QStringLiteral("/dev")}; }
  static std::string defaultSdlLibrary();

  // Whether the first listen brings SDL up, or allowBringUp() does.
  enum class BringUp { atFirstListen, held };

  // sdlLibrary: the file name SDL2 is loaded from (defaultSdlLibrary(): its soname).
  explicit SdlGamepadChannel(Clock& clock, Millis pollPeriod = kPollPeriod,
                             QStringList deviceFolders = defaultDeviceFolders(),
                             std::string sdlLibrary = defaultSdlLibrary(), BringUp bringUp = BringUp::atFirstListen);
  ~SdlGamepadChannel() override;
  SdlGamepadChannel(const SdlGamepadChannel&) = delete;
  SdlGamepadChannel& operator=(const SdlGamepadChannel&) = delete;

  Subscription listen(EventHandler onEvent, ErrorHandler onError) override;

  // Whether SDL's game-controller subsystem is up (only while somebody listens).
  bool ready() const { return _ready; }
  // Whether the device folders are watched (else the idle period polls throughout).
  bool watchingDevices() const { return !_watcher.directories().isEmpty(); }
  // One poll: every queued SDL event is handled now. The timer calls this.
  void pollOnce();
  // A held channel may bring SDL up from now on: at once for its present listeners (each
  // told through its error handler when that fails), else at the next listen. Once.
  void allowBringUp();

 private:
  bool bringUp(std::string& error);
  void shutDown();
  // Polls at the full rate while a controller is open; else at the idle period while a
  // device change settles or no folder is watched, and not at all otherwise.
  void schedulePolls();
  void watchDevices();
  void devicesChanged();
  void deliver(const QVariantMap& event);

  struct Listener {
    EventHandler onEvent;
    ErrorHandler onError;
    bool active = true;
  };
  Clock& _clock;
  Millis _pollPeriod;
  std::string _sdlLibrary;
  const SdlLibrary* _sdl = nullptr;  // loaded at the first listen, kept for the process
  GamepadChannelTranslator _translator;
  std::vector<std::shared_ptr<Listener>> _listeners;
  std::map<int64_t, void*> _controllers;  // SDL instance id -> SDL_GameController*
  QStringList _deviceFolders;
  QFileSystemWatcher _watcher;
  Timer _pollTimer;
  Timer _firstPoll;
  Millis _timerPeriod{0};
  std::optional<TimePoint> _settleUntil;
  bool _ready = false;
  bool _held = false;
  Lifetime _life;
};
