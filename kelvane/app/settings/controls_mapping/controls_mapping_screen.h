#pragma once
// ControlsMappingScreen: the source of the controls mapping page's state; the QML reads it
// as `Station.controls` and declares its page state as a ControlsMappingPageState.
//
// create() makes a new state owned by the given object (destroyed with it, and so
// disposed: every wait and timer ends with the page; the QML engine never collects it),
// over the state container's mapping holder of that moment. Without a container whose
// settings are installed, or after release(), it makes nothing (null) and the page shows
// only its frame. The gamepad service and the keyboard may be null (no detection, no key
// capture); all three must outlive every state made, or release() must run first.
//
// release(): at the start of the exit sequence, before the services and holders the
// states read are disposed: every state made for a page is disposed (its waits, timers
// and subscriptions end; the page keeps showing it) and nothing more is made.
//
// ControlsMappingPageState: the element the page declares (page_state.h), with its one
// required input:
//   ControlsMappingPageState { screens: Station.controls }
// It makes its `form` (the ControlsMappingState, owned by the element) once the component
// is complete; `form` stays null without a screen that can make one.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/common/page_state.h"
#include "kelvane/app/settings/controls_mapping/controls_mapping_state.h"
#include "kelvane/providers/state_container.h"

// The services the page's waits read; each may be null.
struct ControlsMappingSources {
  GamepadEventsService* gamepad = nullptr;
  HardwareKeyboard* keyboard = nullptr;
};

class ControlsMappingScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  ControlsMappingScreen(StateContainer* container, GamepadEventsService* gamepad, HardwareKeyboard* keyboard,
                        QObject* parent = nullptr);

  bool available() const { return !_pages.released() && _container && _container->hasSettings(); }

  // Called by ControlsMappingPageState; QML declares the element instead.
  ControlsMappingState* create(QObject* page);
  PageScreens& pages() { return _pages; }
  void release() { _pages.release(); }

 private:
  StateContainer* _container;
  GamepadEventsService* _gamepad;
  HardwareKeyboard* _keyboard;
  PageScreens _pages;
};

class ControlsMappingPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(ControlsMappingScreen* screens READ screens WRITE setScreens NOTIFY screensChanged REQUIRED)
  Q_PROPERTY(ControlsMappingState* form READ form NOTIFY formChanged)

 public:
  explicit ControlsMappingPageState(QObject* parent = nullptr);

  ControlsMappingScreen* screens() const { return _screens; }
  void setScreens(ControlsMappingScreen* screens);
  ControlsMappingState* form() const { return _form.get(); }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void screensChanged();
  void formChanged();

 private:
  QPointer<ControlsMappingScreen> _screens;
  // Disposed, not dropped, at the release: the page keeps its rows bound to `form` until
  // it goes (it has no `live` to drop them by first); a disposed state reaches no
  // service and ignores the pilot's taps.
  PageStateSlot<ControlsMappingState, AtRelease::dispose> _form;
};

// Registers Kelvane.ControlsMappingState with QML (idempotent). The module lives in a
// static library, so its registration is called, not left to static initialisation.
void registerControlsMappingQmlTypes();
