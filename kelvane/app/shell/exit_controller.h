#pragma once
// The answer to the operating system's request to exit (the window's close, SIGTERM).
//
// The first request starts the shut-down and refuses to close for now: it logs
// "Shutdown sequence initiated...", awaits the services' disposal, shuts the logger down
// and then quits the application; the three steps run strictly one after the other.
// Requests made meanwhile are refused without starting anything; once the shut-down
// has finished every request is granted. Event loop only.
//
// The disposal is awaited for at most kDisposeLimit on the given clock. A disposal that
// waits on a worker that does not answer (a database call held, a decode that never
// returns) would keep the station from ever exiting: past the limit the shut-down goes
// on without it, saying so in the log. The disposal is left suspended where it waits,
// holding what it waits on, so nothing is torn down under the stuck worker.

#include <functional>

#include <QObject>
#include <QPointer>

#include "common/async/completer.h"
#include "common/time/monotonic_clock.h"

inline constexpr Millis kDisposeLimit{3000};

class ExitController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shuttingDown READ shuttingDown NOTIFY stateChanged)
  Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)

 public:
  using Dispose = std::function<Task<>()>;
  using Quit = std::function<void()>;

  // quit empty: QCoreApplication::quit. The clock must outlive the controller.
  ExitController(Dispose dispose, Clock& clock, Quit quit = {}, QObject* parent = nullptr);

  // True when the application may close now.
  Q_INVOKABLE bool requestExit();

  bool shuttingDown() const { return _started && !_finished; }
  bool finished() const { return _finished; }

 signals:
  void stateChanged();

 private:
  static Task<> run(QPointer<ExitController> self, Dispose dispose, Clock* clock);

  Dispose _dispose;
  Clock& _clock;
  Quit _quit;
  bool _started = false;
  bool _finished = false;
};

// The info line logged for a change of the application's state ("Application resumed"...).
const char* lifecycleLogText(Qt::ApplicationState state);
