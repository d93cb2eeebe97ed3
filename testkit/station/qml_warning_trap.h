#pragma once
// QmlWarningTrap: fails the running test on any warning that Qt or a watched QML engine
// reports while the trap lives.
//
// Qt's own warnings come through the message handler, which the trap installs for its
// lifetime (the previous handler still prints them). The station's engines report their
// QML errors through QQmlEngine::warnings instead of the console, so each engine is
// watched explicitly. take() hands over (and forgets) what was caught so far, for a test
// that expects a warning; whatever is left when the trap goes fails the test. A polish
// loop, which would spin the window's frame for ever, fails the test and ends its process
// at its first warning, from either path and whatever its category.

#include <vector>

#include <QQmlEngine>
#include <QString>
#include <QStringList>

class QmlWarningTrap {
 public:
  QmlWarningTrap();
  ~QmlWarningTrap();
  QmlWarningTrap(const QmlWarningTrap&) = delete;
  QmlWarningTrap& operator=(const QmlWarningTrap&) = delete;

  void watch(QQmlEngine& engine);
  QStringList take();

 private:
  static void record(QtMsgType type, const QMessageLogContext& context, const QString& message);

  QtMessageHandler _previous = nullptr;
  QStringList _caught;
  std::vector<QMetaObject::Connection> _watches;
};
