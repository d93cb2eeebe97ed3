#pragma once
// The reading order of a text field: `ReadingOrder.leftToRight: true` on a TextInput or a
// TextField lays its text out left to right whatever the input method's direction. A
// field's text without a letter (a number, as the pilot types it) is otherwise laid out in
// the input method's direction, right to left on an Arabic system or with the Arabic
// on-screen keyboard, where "-5" is drawn "5-" and "12." is drawn ".12"; a number field
// reads as written, as in English, in every language.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ReadingOrderAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool leftToRight READ leftToRight WRITE setLeftToRight NOTIFY leftToRightChanged)

 public:
  explicit ReadingOrderAttached(QObject* field);

  bool leftToRight() const { return _leftToRight; }
  // On a text field (TextInput, TextField); on another item it does nothing.
  void setLeftToRight(bool on);

 signals:
  void leftToRightChanged();

 private:
  bool _leftToRight = false;
};

class ReadingOrder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ReadingOrder is an attached property.")
  QML_ATTACHED(ReadingOrderAttached)

 public:
  static ReadingOrderAttached* qmlAttachedProperties(QObject* object) { return new ReadingOrderAttached(object); }
};
