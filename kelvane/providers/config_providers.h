#pragma once
// The holders of the persisted settings and of the single values the screens select
// from them. The three notifier holders exist once the service manager has loaded the
// records (StateContainer::installSettings); the service manager listens to them and
// applies every new record, the settings screens call their notifiers' operations.
//
//   appConfigNotifierProvider        AppConfigNotifierProvider: the current AppConfig, a
//                                    new record after every successful update
//   controlsMappingNotifierProvider  ControlsMappingNotifierProvider: ControlsMapping
//   flightRulesNotifierProvider      FlightRulesNotifierProvider: FlightRules
//   developerModeProvider            BoolSelection of AppConfig.developerModeEnabled
//   enableOnscreenKeyboardProvider   BoolSelection of ControlsMapping.onscreenKeyboardEnabled
//   flightRulesProvider              FlightRulesValue: the current FlightRules
//   flightRulesEnableGeofenceProvider        BoolSelection of FlightRules.enableGeofence
//   flightRulesWarningDistanceMetersProvider RealSelection of warningDistanceMeters
//
// Listening, as the service manager does (previous and new record):
//   _subs.push_back(container.appConfigNotifierProvider().listen(
//       [this](const AppConfig& previous, const AppConfig& next) { ... }));

#include <QMetaType>

#include "kelvane/providers/settings_notifiers.h"
#include "kelvane/providers/state_holder.h"

class AppConfigNotifierProvider : public NotifierHolder<AppConfigNotifier> {
  Q_OBJECT
  Q_PROPERTY(AppConfig value READ value NOTIFY changed)

 public:
  using NotifierHolder<AppConfigNotifier>::NotifierHolder;
};

class ControlsMappingNotifierProvider : public NotifierHolder<ControlsMappingNotifier> {
  Q_OBJECT
  Q_PROPERTY(ControlsMapping value READ value NOTIFY changed)

 public:
  using NotifierHolder<ControlsMappingNotifier>::NotifierHolder;
};

class FlightRulesNotifierProvider : public NotifierHolder<FlightRulesNotifier> {
  Q_OBJECT
  Q_PROPERTY(FlightRules value READ value NOTIFY changed)

 public:
  using NotifierHolder<FlightRulesNotifier>::NotifierHolder;
};

// The current flight rules, recomputed whenever the notifier's state changes.
class FlightRulesValue : public ComputedHolder<FlightRules> {
  Q_OBJECT
  Q_PROPERTY(FlightRules value READ value NOTIFY changed)

 public:
  using ComputedHolder<FlightRules>::ComputedHolder;
};

class BoolSelection : public SelectionHolder<bool> {
  Q_OBJECT
  Q_PROPERTY(bool value READ value NOTIFY changed)

 public:
  using SelectionHolder<bool>::SelectionHolder;
};

class RealSelection : public SelectionHolder<double> {
  Q_OBJECT
  Q_PROPERTY(double value READ value NOTIFY changed)

 public:
  using SelectionHolder<double>::SelectionHolder;
};
