#include "testkit/station/qml_warning_trap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What the message handler feeds: the one trap alive (tests run one by one).
QStringList* gCaught = nullptr;
QtMessageHandler gPrevious = nullptr;

// A polish loop spins inside the scene graph's frame and never hands control back, so the
// test would hang instead of failing: the first such warning ends the test process.
void failOnPolishLoop(const QString& message) {
  if (!message.contains(QLatin1String("polish() loop")) && !message.contains(QLatin1String("inside updatePolish()")))
    return;
  ADD_FAILURE() << "polish loop: " << message.toStdString();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

QmlWarningTrap::QmlWarningTrap() {
  gCaught = &_caught;
  _previous = qInstallMessageHandler(&QmlWarningTrap::record);
  gPrevious = _previous;
}

QmlWarningTrap::~QmlWarningTrap() {
  for (const QMetaObject::Connection& c : _watches) QObject::disconnect(c);
  qInstallMessageHandler(_previous);
  gCaught = nullptr;
  gPrevious = nullptr;
  EXPECT_TRUE(_caught.isEmpty()) << "QML or Qt warnings:\n" << _caught.join('\n').toStdString();
}

void QmlWarningTrap::watch(QQmlEngine& engine) {
  _watches.push_back(QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
    for (const QQmlError& error : errors) {
      _caught << error.toString();
      failOnPolishLoop(error.toString());
    }
  }));
}

QStringList QmlWarningTrap::take() {
  QStringList out = _caught;
  _caught.clear();
  return out;
}

void QmlWarningTrap::record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (gCaught && type != QtDebugMsg && type != QtInfoMsg) *gCaught << message;
  if (gPrevious) gPrevious(type, context, message);
  if (gCaught) failOnPolishLoop(message);
}
