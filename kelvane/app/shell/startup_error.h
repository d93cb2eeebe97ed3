#pragma once
// What the start-up error screen shows: its title, the error's own message (without the
// cause's " Reason: " part) and the error's full formatted text. English only.
//
// The start-up error window's QML reads it as the singleton `StartupError` (module
// Kelvane.Station): one per start-up error engine, owned by the shell (C++ ownership)
// and attached to that engine before its window loads.

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "common/errors/error_types.h"

class StartupErrorModel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(StartupError)
  QML_SINGLETON
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString details READ details CONSTANT)

 public:
  explicit StartupErrorModel(const ErrorPtr& error, QObject* parent = nullptr);

  // Makes this the instance that engine's QML reads.
  void attachTo(QQmlEngine& engine);
  static StartupErrorModel* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  QString title() const { return QStringLiteral("Application failed to start"); }
  const QString& message() const { return _message; }
  const QString& details() const { return _details; }

 private:
  QString _message;
  QString _details;
};
