#pragma once
// Reading the station window in QML tests: items by object name, their texts, and the
// page stack settling after a push or a pop.

#include <QObject>
#include <QQuickItem>
#include <QString>

#include "event_loop_wait.h"

// The item of that object name under root (root itself included), also inside list
// views' delegates, which are items without an object parent.
inline QObject* findByName(QObject* root, const char* name) {
  if (!root) return nullptr;
  if (root->objectName() == QLatin1String(name)) return root;
  if (QObject* found = root->findChild<QObject*>(QString::fromLatin1(name))) return found;
  if (auto* item = qobject_cast<QQuickItem*>(root)) {
    for (QQuickItem* child : item->childItems()) {
      if (QObject* found = findByName(child, name)) return found;
    }
  }
  return nullptr;
}

inline QString textOfItem(QObject* root, const char* name) {
  QObject* item = findByName(root, name);
  return item ? item->property("text").toString() : QString("<missing %1>").arg(name);
}

inline bool itemVisible(QObject* root, const char* name) {
  QObject* item = findByName(root, name);
  return item && item->property("visible").toBool();
}

inline QQuickItem* stackTop(QObject* stack) { return stack->property("currentItem").value<QQuickItem*>(); }
inline int stackDepth(QObject* stack) { return stack->property("depth").toInt(); }
// True once the stack has finished its transition and shows a page.
inline bool stackSettled(QObject* stack) {
  return spinUntil([stack] { return !stack->property("busy").toBool() && stackTop(stack) != nullptr; });
}
