#pragma once
// FlightRulesEditorState: the flight rules editor's state (route "/flight-rules").
//
// The three number fields and the geofencing flag are filled once from the current rules
// (formatRuleNumber); nothing is stored while the pilot edits.
//   save(): reads the safe altitude, the hover duration and the warning distance in that
//     order (parsePositiveRuleNumber); the first that does not read is reported as
//     "<name> must be greater than 0", or, where the station's language groups thousands
//     with a comma and the text has a comma before three digits ("1,000"), as "<name>:
//     write 1000 or 1.5", and nothing is stored. Otherwise the rules are
//     stored through the notifier; while the page lives, success asks it to close
//     (closeRequested, at most once) and failure reports "Failed to save Flight rules".
//   resetToDefaults(): stores the default rules; while the page lives, success refills the
//     fields from the stored rules and failure reports "Failed to reset Flight rules".
// A page that has gone by the time a store ends neither closes nor reports.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "common/async/completer.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/error_providers.h"

class FlightRulesEditorState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(QString safetyGapText READ safetyGapText WRITE setSafetyGapText NOTIFY formChanged)
  Q_PROPERTY(QString defaultWaitText READ defaultWaitText WRITE setDefaultWaitText NOTIFY formChanged)
  Q_PROPERTY(QString warningDistanceText READ warningDistanceText WRITE setWarningDistanceText NOTIFY formChanged)
  Q_PROPERTY(bool enableGeofence READ enableGeofence WRITE setEnableGeofence NOTIFY formChanged)

 public:
  FlightRulesEditorState(FlightRulesNotifierProvider& rules, UserReporter& reporter, QObject* parent = nullptr);

  QString safetyGapText() const { return _safetyGap; }
  QString defaultWaitText() const { return _defaultWait; }
  QString warningDistanceText() const { return _warningDistance; }
  bool enableGeofence() const { return _enableGeofence; }
  void setSafetyGapText(const QString& text) { setText(_safetyGap, text); }
  void setDefaultWaitText(const QString& text) { setText(_defaultWait, text); }
  void setWarningDistanceText(const QString& text) { setText(_warningDistance, text); }
  void setEnableGeofence(bool on);

  Q_INVOKABLE void save() { auto saving = saveForm(); }
  Q_INVOKABLE void resetToDefaults() { auto resetting = reset(); }

  Task<> saveForm();
  Task<> reset();

 signals:
  void formChanged();
  void closeRequested();

 private:
  void setText(QString& field, const QString& text);
  void fillFrom(const FlightRules& rules);
  static Task<> storeRules(QPointer<FlightRulesEditorState> self, FlightRulesNotifier* notifier,
                           UserReporter* reporter, FlightRules rules);
  static Task<> storeDefaults(QPointer<FlightRulesEditorState> self, FlightRulesNotifier* notifier,
                              UserReporter* reporter);

  FlightRulesNotifierProvider& _rules;
  UserReporter& _reporter;
  QString _safetyGap;
  QString _defaultWait;
  QString _warningDistance;
  bool _enableGeofence = false;
  bool _closeRequested = false;
};
