#pragma once
// The warnings Qt has printed since the last take().
#include <QString>
#include <QStringList>

class QtWarnings {
 public:
  static QtWarnings& instance();
  void add(const QString& message) { _messages << message; }
  QStringList take() {
    QStringList out = _messages;
    _messages.clear();
    return out;
  }

 private:
  QStringList _messages;
};
