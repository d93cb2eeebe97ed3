#include "kelvane/app/shell/exit_controller.h"

#include <QCoreApplication>
#include <QPointer>

#include "common/logger/logger.h"

ExitController::ExitController(Dispose dispose, Quit quit, QObject* parent)
    : QObject(parent), _dispose(std::move(dispose)), _quit(std::move(quit)) {
  if (!_quit) _quit = [] { QCoreApplication::quit(); };
}

bool ExitController::requestExit() {
  if (_finished) return true;
  if (_started) return false;
  _started = true;
  emit stateChanged();
  (void)run(QPointer<ExitController>(this), _dispose);
  return false;
}

Task<> ExitController::run(QPointer<ExitController> self, Dispose dispose) {
  logInfo("Shutdown sequence initiated...");
  if (dispose) {
    auto disposing = dispose();
    co_await std::move(disposing);
  }
  shutdownLogger();
  if (!self) co_return;
  self->_finished = true;
  emit self->stateChanged();
  self->_quit();
}

const char* lifecycleLogText(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive: return "Application resumed";
    case Qt::ApplicationInactive: return "Application inactive";
    case Qt::ApplicationHidden: return "Application hidden";
    case Qt::ApplicationSuspended: return "Application paused";
  }
  return "Application detached";
}
