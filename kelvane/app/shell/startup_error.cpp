#include "kelvane/app/shell/startup_error.h"

#include <QWindow>

#include "kelvane/app/shell/engine_instances.h"
#include "kelvane/app/shell/main_application.h"

namespace {

// A UserError's own text; another error's user text (its internal text when it has no
// user message), so that the screen never shows an empty line.
QString ownMessage(const ZeError& error) {
  if (const auto* user = dynamic_cast<const UserError*>(&error)) return QString::fromStdString(user->message());
  return QString::fromStdString(userText(error));
}

}  // namespace

StartupErrorModel::StartupErrorModel(const ErrorPtr& error, QObject* parent) : QObject(parent) {
  if (!error) return;
  _message = ownMessage(*error);
  _details = QString::fromStdString(error->format());
}

void StartupErrorModel::attachTo(QQmlEngine& engine) {
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  EngineInstances<StartupErrorModel>::attach(engine, this);
}

StartupErrorModel* StartupErrorModel::create(QQmlEngine* engine, QJSEngine*) {
  return EngineInstances<StartupErrorModel>::of(engine);
}

StartupErrorScreen::StartupErrorScreen(const ErrorPtr& error)
    : _model(std::make_unique<StartupErrorModel>(error)), _engine(std::make_unique<QQmlApplicationEngine>()) {
  _engine->setUiLanguage(QStringLiteral("en_US"));
  installUiErrorHook(*_engine);
  addScreenModules(*_engine);
  _model->attachTo(*_engine);
  _engine->setInitialProperties(openingWindowProperties(kWindowSize));
  _engine->load(url());
  if (auto* shown = qobject_cast<QWindow*>(window())) _screenFit = std::make_unique<WindowScreenFit>(*shown, kWindowSize);
}

// The window and its engine go before the model they read.
StartupErrorScreen::~StartupErrorScreen() {
  _screenFit.reset();
  _engine.reset();
}

QObject* StartupErrorScreen::window() const {
  return _engine->rootObjects().isEmpty() ? nullptr : _engine->rootObjects().first();
}
