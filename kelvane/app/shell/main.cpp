// The station's entry point.
//
// Start-up: the toolkit, the application support folder's lock (one station per folder:
// taken before anything in the folder is touched, so that a second station refused there
// writes nothing, not a line to the other's log; it says why on standard error and on the
// start-up error screen, makes nothing else of the station, and ends with status 1 when
// that screen closes), the log file ("logs/app.log" in the application support folder;
// when it cannot be made the program ends at once with status 1 and no window, saying why
// on standard error), the logger and the routing of the toolkit's own messages into it,
// the last-resort error hooks, the "CWD: " line, the one Station (state container,
// services, the screens' state), then the shell awaits the station's start-up and shows
// the station window or the start-up error screen; while the services start, the window's
// engine is made and its QML compiled on Qt's QML loader thread (window_preload.h). The window's keys reach the control
// services through an application-wide event filter. The on-screen keyboard's input
// method is chosen before the application is made (onscreen_keyboard.h), from the plugin
// folders Qt will search (its own folder among them). The video's codec libraries are
// loaded after the window's first frame, once an aircraft's video is attached; SDL, for
// the gamepads, after that frame too. fontconfig's set-up and Qt's TLS back-end are made
// ready on a thread of their own while the services start (startup_warm_up.h). Where
// OpenGL is a software rasteriser the window is drawn by Qt Quick's software renderer,
// decided without loading OpenGL where the X server says it can be nothing else
// (scene_graph_choice.h). Once the exit has begun (SIGTERM, the window's close, or the
// event loop's end), the process ends within kExitLimit whatever still runs
// (exit_deadline.h). The process reads no command-line arguments and no environment of
// its own.

#include <cstdio>
#include <memory>
#include <utility>

#include <QDir>
#include <QQuickWindow>

#include "kelvane/app/shell/exit_deadline.h"
#include "kelvane/app/shell/exit_signals.h"
#include "kelvane/app/shell/key_event_filter.h"
#include "kelvane/app/shell/log_file_path.h"
#include "common/logger/logger.h"
#include "kelvane/app/shell/onscreen_keyboard.h"
#include "kelvane/app/shell/scene_graph_choice.h"
#include "kelvane/app/station/station.h"
#include "kelvane/app/shell/station_application.h"
#include "kelvane/app/shell/station_shell.h"
#include "kelvane/app/shell/startup_error.h"
#include "kelvane/app/shell/startup_warm_up.h"
#include "kelvane/storage/folder_lock.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"

namespace {

// The folder is another station's: the refusal on standard error (this station's log
// would be the other's) and on the start-up error screen, until it is closed or the
// system asks the process to end.
int refuseStart(const ErrorPtr& error) {
  const std::string& text = static_cast<const FolderInUseError&>(*error).message();
  std::fprintf(stderr, "kelvane: cannot start: %s\n", text.c_str());
  StartupErrorScreen screen(makeUserError(text, error));
  ExitSignalWatcher exitSignals;
  QObject::connect(&exitSignals, &ExitSignalWatcher::exitRequested, &exitSignals, [] {
    endProcessWithin(kExitLimit);
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  chooseOnscreenKeyboardInputMethod(executableFolder(argc > 0 ? argv[0] : nullptr));
  StationApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kelvane"));
  // fontconfig's set-up and the TLS back-end's loading, off the event loop while the
  // services start.
  StartupWarmUp warmUp;

  const QString supportFolder = applicationSupportFolder();
  std::shared_ptr<const FolderLock> folderLock;
  // The folder is made for its lock file; one that cannot be made is said below.
  if (!supportFolder.isEmpty() && QDir().mkpath(supportFolder)) {
    Result<std::unique_ptr<FolderLock>> locked = FolderLock::acquire(QDir(supportFolder).absolutePath().toStdString());
    if (!locked.ok() && dynamic_cast<const FolderInUseError*>(locked.error().get())) return refuseStart(locked.error());
    // Any other trouble with the lock file the database meets again, and says as it does
    // every failure of the start, in the log and on the start-up error screen.
    if (locked.ok()) folderLock = std::move(locked).value();
  }
  Result<QString> logPath = resolveLogFilePath(supportFolder);
  if (!logPath.ok()) {
    // No log to write to and no window yet: standard error is the one place left.
    std::fprintf(stderr, "kelvane: cannot start: %s\n", logPath.error()->format().c_str());
    return 1;
  }
  initLogger(logPath.value().toStdString());
  installQtMessageRouting();
  logInfo("CWD: " + QDir::currentPath().toStdString());
  // Before the window: a software OpenGL gives the window to Qt Quick's software renderer.
  if (const SceneGraphChoice graphics = chooseSceneGraph(); graphics.noDirectRendering) {
    logInfo("The X server offers no direct rendering: Qt Quick's software renderer draws the window");
  } else if (!graphics.glRenderer.isEmpty()) {
    logInfo("OpenGL renderer: " + graphics.glRenderer.toStdString() +
            (graphics.software ? " (a software rasteriser: Qt Quick's software renderer draws the window)" : ""));
  }

  // The station (state container, services, the screens' state) outlives the shell and
  // its window, which are destroyed first when main returns.
  StationOptions stationOptions;
  stationOptions.services.folderLock = folderLock;
  Station station(std::move(stationOptions));

  HardwareKeyEventFilter keyFilter(station.services().keyEventHub(), [&station] { station.keyboardFocusLost(); });
  app.installEventFilter(&keyFilter);

  StationShellOptions options;
  options.tellWhenNoKeyboard = true;
  options.controls = [&station] {
    return ControlsMappingSources{&station.services().gamepadService(), &station.services().keyEventHub()};
  };
  StationShell shell(station, station.container(), std::move(options));
  QObject::connect(&shell, &StationShell::windowCreated, &shell, [&shell, &station] {
    if (MainApplication* main = shell.mainApplication()) {
      // The window's close starts the exit through the exit controller.
      QObject::connect(&main->exitController(), &ExitController::stateChanged, main,
                       [] { endProcessWithin(kExitLimit); });
    }
    QQuickWindow* window = shell.mainApplication() ? shell.mainApplication()->window() : nullptr;
    if (!window) return;
    // frameSwapped may come from the render thread: the line is written on the event
    // loop, once, however many frames were queued meanwhile.
    struct Once {
      QMetaObject::Connection connection;
      bool done = false;
    };
    auto once = std::make_shared<Once>();
    once->connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [once, &station] {
      if (std::exchange(once->done, true)) return;
      QObject::disconnect(once->connection);
      logInfo("Station window shown");
      // The codec libraries load off the event loop once the window is up, neither
      // before it nor in the first picture's way, and only for an aircraft's video.
      station.services().droneVideoController().allowDecodingWarmUp();
      // Likewise SDL and the gamepads plugged in: looked for once the window is up.
      station.services().allowGamepadBringUp();
    }, Qt::QueuedConnection);
  });

  ExitSignalWatcher exitSignals;
  QObject::connect(&exitSignals, &ExitSignalWatcher::exitRequested, &shell, [&shell] {
    endProcessWithin(kExitLimit);
    if (shell.requestExit()) QCoreApplication::quit();
  });

  auto starting = shell.start();
  const int code = app.exec();
  endProcessWithin(kExitLimit);
  app.removeEventFilter(&keyFilter);
  // The destructors run from here on: the window first, then the station's state, the
  // services (already disposed by the exit sequence) and the container. The logger was
  // shut down by the exit sequence; a line written after it goes to standard error and
  // never into app.log.
  return code;
}
