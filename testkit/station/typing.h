#pragma once
// Typing on a window's keyboard as the pilot does: the focused field's text replaced by
// what is typed, key by key. A character of no Latin key (the Arabic decimal separator)
// comes as its text, as an input method delivers it.
#include <QCoreApplication>
#include <QQuickWindow>
#include <QString>
#include <QTest>

inline void replaceFocusedText(QQuickWindow* window, const QString& typed) {
  QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_Backspace);
  for (QChar c : typed) {
    if (c.unicode() < 0x80) QTest::keyClick(window, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  QCoreApplication::processEvents();
}
