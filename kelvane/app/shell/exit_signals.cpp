/*
 * Carries termination signals from an asynchronous handler to the Qt event loop through a socket
 * pair. Its descriptors are globals because a plain signal handler has no object to reach. The
 * handler writes to end 0; the notifier watches end 1, drains it and emits exitRequested, so
 * several signals that arrive before the loop runs can give one emission. Without Q_OS_UNIX
 * nothing is watched.
 */
#include "kelvane/app/shell/exit_signals.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction gPrevious[3];

void onSignal(int) {
  const char byte = 1;
  // Async-signal-safe; a full pipe already carries a pending request.
  [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &byte, 1);
}

}  // namespace

ExitSignalWatcher::ExitSignalWatcher(QObject* parent) : QObject(parent) {
  if (gSignalFds[0] >= 0) return;  // another watcher has them
  // Non-blocking at both ends: the handler cannot hang on a full buffer, and the drain loop ends
  // once the pair is empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) != 0) {
    gSignalFds[0] = gSignalFds[1] = -1;
    return;
  }
  _notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(gSignalFds[1], buffer, sizeof buffer) > 0) {
    }
    emit exitRequested();
  });
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &action, &gPrevious[i]);
  }
}

ExitSignalWatcher::~ExitSignalWatcher() {
  if (!_notifier) return;
  // The old handlers return before the descriptors close, so a late signal does not write to a
  // closed one.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  delete _notifier;
  _notifier = nullptr;
  ::close(gSignalFds[0]);
  ::close(gSignalFds[1]);
  gSignalFds[0] = gSignalFds[1] = -1;
}

#else

ExitSignalWatcher::ExitSignalWatcher(QObject* parent) : QObject(parent) {}
ExitSignalWatcher::~ExitSignalWatcher() = default;

#endif
