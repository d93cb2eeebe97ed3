#pragma once
// The toolkit's application object of the station. An exception that escapes an event
// handler is the platform's uncaught asynchronous error: it is logged as "Unhandled
// platform error" and counted as handled, so the program goes on.

#include <QGuiApplication>

class StationApplication : public QGuiApplication {
  Q_OBJECT

 public:
  StationApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
