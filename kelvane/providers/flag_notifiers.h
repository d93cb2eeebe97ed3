#pragma once
// Interface switches shared by several screens: flags that start false at every start
// and are not stored.
//
//   showPerformanceOverlayProvider  ShowPerformanceOverlayNotifier
//   gotoModeActiveProvider          GotoModeNotifier: a map tap sends the aircraft there
//   allTelemetryPanelOpenProvider   AllTelemetryPanelNotifier

#include "kelvane/providers/state_holder.h"

class FlagNotifier : public StateNotifier<bool> {
 public:
  FlagNotifier() : StateNotifier<bool>(false) {}
  // The state becomes its negation; returns the new state.
  bool toggle() {
    setState(!state());
    return state();
  }
  void close() { setState(false); }
};

class ShowPerformanceOverlayNotifier : public FlagNotifier {};
class GotoModeNotifier : public FlagNotifier {};
class AllTelemetryPanelNotifier : public FlagNotifier {};

class FlagNotifierProvider : public NotifierHolder<FlagNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool value READ value NOTIFY changed)

 public:
  using NotifierHolder<FlagNotifier>::NotifierHolder;
};
