/*
 * Turns the first close request into a coroutine that ends the application, with _started and
 * _finished as the state they share. requestExit sets the first flag and launches run, which sets
 * the second and then calls the quit callback. Until run gets there, further requests return false
 * and launch nothing.
 */
#include "kelvane/app/shell/exit_controller.h"

#include <QCoreApplication>
#include <QPointer>

#include "common/logger/logger.h"

ExitController::ExitController(Dispose dispose, Clock& clock, Quit quit, QObject* parent)
    : QObject(parent), _dispose(std::move(dispose)), _clock(clock), _quit(std::move(quit)) {
  if (!_quit) _quit = [] { QCoreApplication::quit(); };
}

bool ExitController::requestExit() {
  if (_finished) return true;
  if (_started) return false;
  _started = true;
  emit stateChanged();
  (void)run(QPointer<ExitController>(this), _dispose, &_clock);
  return false;
}

namespace {

Task<Result<Unit>> completion(Task<> task) {
  co_await std::move(task);
  co_return Unit{};
}

}  // namespace

// Static, with its own copy of dispose and a guarded self, so a controller destroyed during the
// await is not touched afterwards. The clock is a bare pointer and must still be alive.
Task<> ExitController::run(QPointer<ExitController> self, Dispose dispose, Clock* clock) {
  logInfo("Shutdown sequence initiated...");
  if (dispose) {
    auto disposing = withTimeout(completion(dispose()), *clock, kDisposeLimit,
                                 "not finished after " + std::to_string(kDisposeLimit.count()) + " ms");
    Result<Unit> disposed = co_await std::move(disposing);
    if (!disposed.ok()) logError("The services' disposal is left unfinished to let the station exit", disposed.error());
  }
  shutdownLogger();
  if (!self) co_return;
  // Set before _quit, so that a close request made while quitting is granted.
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
