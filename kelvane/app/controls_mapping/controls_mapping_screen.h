#pragma once
// ControlsMappingScreen: makes the controls mapping page's state for its QML page.
//
// The window's QML reaches it as a context property. create() makes a new state owned by
// the given page item (destroyed with it, and so disposed: every wait and timer ends with
// the page; the QML engine never collects it), over the state container's mapping holder
// of that moment. Without a container whose settings are installed it makes nothing
// (null) and the page shows only its frame. The gamepad service and the keyboard may be
// null (no detection, no key capture); all three must outlive every state made.

#include <QObject>

#include "controls_mapping_state.h"
#include "state_container.h"

class ControlsMappingScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  ControlsMappingScreen(StateContainer* container, GamepadEventsService* gamepad, HardwareKeyboard* keyboard,
                        QObject* parent = nullptr);

  bool available() const { return _container && _container->hasSettings(); }

  Q_INVOKABLE ControlsMappingState* create(QObject* page);

 private:
  StateContainer* _container;
  GamepadEventsService* _gamepad;
  HardwareKeyboard* _keyboard;
};
