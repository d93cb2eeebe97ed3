/*
 * Keeps borrowed pointers to the services and passes them, with the container's clock, to each
 * state made at the request of QML.
 */
#include "controls_mapping_screen.h"

#include <QQmlEngine>

ControlsMappingScreen::ControlsMappingScreen(StateContainer* container, GamepadEventsService* gamepad,
                                             HardwareKeyboard* keyboard, QObject* parent)
    : QObject(parent), _container(container), _gamepad(gamepad), _keyboard(keyboard) {}

ControlsMappingState* ControlsMappingScreen::create(QObject* page) {
  // A null page is refused too, since no parent would then delete the state.
  if (!available() || !page) return nullptr;
  auto* state = new ControlsMappingState(_container->controlsMappingNotifierProvider(), _gamepad, _keyboard,
                                         _container->clock(), page);
  QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
  return state;
}
