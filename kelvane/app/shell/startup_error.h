#pragma once
// What the start-up error screen shows: its title, the error's own message (without the
// cause's " Reason: " part) and the error's full formatted text. English only.

#include <QObject>
#include <QString>

#include "errors/error_types.h"

class StartupErrorModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString details READ details CONSTANT)

 public:
  explicit StartupErrorModel(const ErrorPtr& error, QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Application failed to start"); }
  const QString& message() const { return _message; }
  const QString& details() const { return _details; }

 private:
  QString _message;
  QString _details;
};
