/*
 * Watches events on their way through the application and returns false for each, so delivery goes
 * on unchanged. Key events aimed at a window become KeyEventHub presses or releases. Application
 * state changes take a separate path that empties the hub before the callback runs.
 */
#include "kelvane/app/shell/key_event_filter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

HardwareKeyEventFilter::HardwareKeyEventFilter(KeyEventHub& hub, std::function<void()> onFocusLost, QObject* parent)
    : QObject(parent), _hub(hub), _onFocusLost(std::move(onFocusLost)) {}

bool HardwareKeyEventFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      if (!watched || !watched->isWindowType()) break;
      std::optional<QtKeyInput> input = keyInputFromQt(*static_cast<QKeyEvent*>(event));
      if (!input) break;
      if (input->press) {
        (void)_hub.press(input->physicalKey, input->logicalKey, input->label, input->autoRepeat,
                         focusTakesText(static_cast<QWindow*>(watched)));
      } else {
        (void)_hub.release(input->physicalKey, input->logicalKey, input->label, input->autoRepeat);
      }
      break;
    }
    case QEvent::ApplicationStateChange: {
      if (watched != QCoreApplication::instance()) break;
      const auto state = static_cast<QApplicationStateChangeEvent*>(event)->applicationState();
      // Inactive, hidden and suspended each run the release, so going inactive and then hidden
      // runs it twice.
      if (state == Qt::ApplicationActive) break;
      _hub.releaseAll();
      if (_onFocusLost) _onFocusLost();
      break;
    }
    default:
      break;
  }
  return false;
}
