#pragma once
// What the shell needs of the station: start-up with the state container, the exit
// sequence's disposal, the window's focus loss, and the aircraft-side holders of the
// maintenance pages. The real one is Station; shell tests give stand-ins.

#include "common/async/completer.h"
#include "common/errors/result.h"
#include "kelvane/app/flight/screen/flight_sources.h"
#include "kelvane/app/maintenance/maintenance_screens.h"
#include "kelvane/providers/state_holder.h"

class StateContainer;

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Once. None, or the UserError that ends start-up.
  virtual Task<Status> init(StateContainer& container) = 0;
  // Once, at exit.
  virtual Task<> dispose() = 0;
  // The window lost the focus: keys and buttons held until now count as released.
  virtual void keyboardFocusLost() {}
  // After a successful init: the aircraft-side holders of the maintenance pages, alive
  // until dispose() (empty: those pages show only their frame).
  virtual MaintenanceSources maintenanceSources() { return {}; }
  // After a successful init: what the main flight screen reads, alive until dispose()
  // (empty: the screen shows its frame without the aircraft's state).
  virtual FlightSources flightSources() { return {}; }
};
