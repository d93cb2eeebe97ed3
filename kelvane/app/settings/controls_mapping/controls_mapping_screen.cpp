/*
 * Builds the page's state on demand and ties it to the page element that asked for it. QML sets
 * the screen on the element first; componentComplete() then asks that screen for a state, which
 * becomes the element's form.
 */
#include "kelvane/app/settings/controls_mapping/controls_mapping_screen.h"

ControlsMappingScreen::ControlsMappingScreen(StateContainer* container, GamepadEventsService* gamepad,
                                             HardwareKeyboard* keyboard, QObject* parent)
    : QObject(parent), _container(container), _gamepad(gamepad), _keyboard(keyboard) {}

ControlsMappingState* ControlsMappingScreen::create(QObject* page) {
  if (!available() || !page) return nullptr;
  return new ControlsMappingState(_container->controlsMappingNotifierProvider(), _gamepad, _keyboard,
                                  _container->clock(), page);
}

ControlsMappingPageState::ControlsMappingPageState(QObject* parent)
    : QObject(parent), _form([this] { emit formChanged(); }) {}

// Makes no form itself: a screen set after componentComplete() is announced but builds nothing.
void ControlsMappingPageState::setScreens(ControlsMappingScreen* screens) {
  if (_screens == screens) return;
  _screens = screens;
  emit screensChanged();
}

void ControlsMappingPageState::componentComplete() {
  _form.complete(_screens ? &_screens->pages() : nullptr, [this] { return _screens->create(this); });
}

// Generated with the module's type registrations.
void qml_register_types_Kelvane_ControlsMappingState();

// The static local runs the registration on the first call and skips it on later ones.
void registerControlsMappingQmlTypes() {
  static const bool registered = (qml_register_types_Kelvane_ControlsMappingState(), true);
  (void)registered;
}
