#pragma once
// The process's local time zone set to a real zone of the system's time-zone database
// (TZ, as the operating system reads it) for one scope, and put back after it. Local
// times read and written meanwhile (Qt::LocalTime, the C library) follow that zone.
//
//   ScopedTimeZone berlin("Europe/Berlin");
//   if (!berlin.available()) GTEST_SKIP() << berlin.missing();

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <QFileInfo>
#include <QString>

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : _zone(zone) {
    if (const char* old = std::getenv("TZ")) _previous = std::string(old);
    _available = QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone));
    if (!_available) return;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (!_available) return;
    if (_previous) ::setenv("TZ", _previous->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  bool available() const { return _available; }
  std::string missing() const { return "the time zone " + _zone + " is not in /usr/share/zoneinfo (install tzdata)"; }

 private:
  std::string _zone;
  std::optional<std::string> _previous;
  bool _available = false;
};
