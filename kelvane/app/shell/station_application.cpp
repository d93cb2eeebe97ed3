/*
 * Wraps event delivery in a try block, so that an exception escaping a handler ends in the log
 * instead of unwinding through Qt's event loop.
 */
#include "kelvane/app/shell/station_application.h"

#include <exception>

#include "common/logger/logger.h"

StationApplication::StationApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool StationApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QGuiApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    logError("Unhandled platform error", std::string(e.what()), std::string());
  } catch (...) {
    logError("Unhandled platform error", std::string("unknown exception"), std::string());
  }
  // Reached only after a caught exception.
  return false;
}
