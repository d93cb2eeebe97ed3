#pragma once
// The snack bar of the user reports: one at a time, at the bottom of the window.
//
// Listens to the state container's UserReporter from construction to destruction (the
// main application builds one; before that, and on the start-up error screen, reports
// are only logged). Every report replaces the one shown at once (nothing is queued):
// red 0xFFE84040 for errors, green 0xFF00AA00 for information; it hides itself after
// the display time, on the injected clock. QML binds to the properties and animates.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include "kelvane/providers/error_providers.h"
#include "common/time/monotonic_clock.h"

class UserReportListener : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The snack bar's state comes with the station window.")
  Q_PROPERTY(bool shown READ shown NOTIFY reportChanged)
  Q_PROPERTY(QString text READ text NOTIFY reportChanged)
  Q_PROPERTY(bool isError READ isError NOTIFY reportChanged)
  Q_PROPERTY(QColor color READ color NOTIFY reportChanged)
  // Counts the reports shown, so that a repeated text still restarts the bar.
  Q_PROPERTY(int serial READ serial NOTIFY reportChanged)

 public:
  static constexpr Millis kDisplayTime{4000};
  static constexpr QRgb kErrorColor = 0xFFE84040;
  static constexpr QRgb kInfoColor = 0xFF00AA00;

  UserReportListener(UserReporter& reporter, Clock& clock, QObject* parent = nullptr);

  bool shown() const { return _shown; }
  const QString& text() const { return _text; }
  bool isError() const { return _kind == UserReportKind::error; }
  QColor color() const { return QColor::fromRgba(isError() ? kErrorColor : kInfoColor); }
  int serial() const { return _serial; }

  // Hides the bar shown (swipe or tap).
  Q_INVOKABLE void dismiss();

 signals:
  void reportChanged();

 private:
  void show(const UserErrorReport& report);
  void hide();

  Clock& _clock;
  bool _shown = false;
  QString _text;
  UserReportKind _kind = UserReportKind::error;
  int _serial = 0;
  Timer _hideTimer;
  Subscription _subscription;
  Subscription _barsSubscription;
};
