#pragma once
// The operating system's request to exit on POSIX systems: SIGTERM, SIGINT and SIGHUP are
// turned into a signal on the event loop (a self-pipe; the handler itself only writes
// one byte). One instance per process; the previous handlers come back when it goes.

#include <QObject>

class QSocketNotifier;

class ExitSignalWatcher : public QObject {
  Q_OBJECT

 public:
  explicit ExitSignalWatcher(QObject* parent = nullptr);
  ~ExitSignalWatcher() override;

  bool active() const { return _notifier != nullptr; }

 signals:
  void exitRequested();

 private:
  QSocketNotifier* _notifier = nullptr;
};
