#pragma once
// Per-engine QML singletons (`Station`, `StartupError`): the engine asks the type's
// create() for its instance, which the C++ side made and attached beforehand.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

// The instance of a per-engine QML singleton: set before the engine loads its window,
// read by the type's create(); kept until the object or the engine goes.
template <typename T>
class EngineInstances {
 public:
  static void attach(QQmlEngine& engine, T* instance) {
    table().insert(&engine, instance);
    QObject::connect(&engine, &QObject::destroyed, [engine = &engine] { table().remove(engine); });
  }
  static T* of(QQmlEngine* engine) { return table().value(engine); }

 private:
  static QHash<QQmlEngine*, QPointer<T>>& table() {
    static QHash<QQmlEngine*, QPointer<T>> instances;
    return instances;
  }
};
