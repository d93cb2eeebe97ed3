#pragma once
// The window's hardware keys for the control services.
//
// Installed once on the application, it sees every event and consumes none: each key
// press and release that the platform delivers to a window (not the copies the window
// forwards to its items, so a key is seen once) goes to the KeyEventHub, a press marked as
// going into text while the window's focus takes text (focusTakesText). The loss of
// the application's focus (it is no longer the active one) releases every key the hub
// holds, through all its handlers (the shift state and the key buttons of the gamepad
// events among them), and then calls onFocusLost for the keyboard control's own held
// keys: keys released elsewhere must not stay held.

#include <functional>

#include <QObject>

#include "kelvane/manual_controls/key_event.h"

class HardwareKeyEventFilter : public QObject {
  Q_OBJECT

 public:
  explicit HardwareKeyEventFilter(KeyEventHub& hub, std::function<void()> onFocusLost = {}, QObject* parent = nullptr);

  void setOnFocusLost(std::function<void()> onFocusLost) { _onFocusLost = std::move(onFocusLost); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyEventHub& _hub;
  std::function<void()> _onFocusLost;
};
