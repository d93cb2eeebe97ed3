#pragma once
// What the start-up error screen shows: its title, the error's own message (without the
// cause's " Reason: " part) and the error's full formatted text. English only.
//
// The start-up error window's QML reads it as the singleton `StartupError` (module
// Kelvane.Station): one per start-up error engine, owned by the StartupErrorScreen (C++
// ownership) and attached to that engine before its window loads.
//
// StartupErrorScreen: that window, loaded over the error, in English. The shell shows it
// when the services fail to start; the entry point when the folder is another station's
// (nothing else of the station is made then).

#include <memory>

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "common/errors/error_types.h"
#include "kelvane/app/shell/window_fit.h"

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

class StartupErrorScreen {
 public:
  static QUrl url() { return QUrl(QStringLiteral("qrc:/qt/qml/Kelvane/Shell/StartupErrorApp.qml")); }
  // The window's size where the screen has room for it; it opens at the screen's available
  // area where that is smaller and follows its screen (window_fit.h).
  static constexpr QSize kWindowSize{1024, 700};

  explicit StartupErrorScreen(const ErrorPtr& error);
  ~StartupErrorScreen();
  StartupErrorScreen(const StartupErrorScreen&) = delete;
  StartupErrorScreen& operator=(const StartupErrorScreen&) = delete;

  QQmlApplicationEngine& engine() { return *_engine; }
  // The window; null when it could not be loaded.
  QObject* window() const;

 private:
  std::unique_ptr<StartupErrorModel> _model;
  std::unique_ptr<QQmlApplicationEngine> _engine;
  std::unique_ptr<WindowScreenFit> _screenFit;
};
