#pragma once
// The main flight screen's own decisions, as plain functions: which interface banner
// shows, which menu entries the main menu offers and where each leads, in which order a
// side-panel toggle closes the other panels, and what becomes of a key event. The screen
// state (flight_screen.h) applies them; the QML only lays them out.

#include <optional>
#include <vector>

#include <QRectF>
#include <QString>
#include <QStringList>

#include "kelvane/providers/state_holder.h"

// The banner along the top edge about the network interface; never both.
enum class InterfaceBanner { none, selection, lost };

// configuredIp: the configured interface address (empty: none chosen).
// knownAddresses: the station's interface addresses as last known (the current list,
// else the last one seen while a new one loads or after a failed poll), none when no list
// was ever known.
InterfaceBanner interfaceBannerFor(const QString& configuredIp, const std::optional<QStringList>& knownAddresses,
                                   bool developerMode);

// The address list that decides the lost banner, from the list known before and the
// interface poll's value now. A list from a poll that worked replaces it. While a new
// list loads, after an error and after a failed poll the last known list stays: a failed
// poll publishes the empty list, while a listing that works always holds 127.0.0.1, so an
// empty list says nothing about the configured interface. None while no list was ever
// known.
std::optional<QStringList> knownInterfaceAddresses(const std::optional<QStringList>& lastKnown,
                                                   const AsyncValue<QStringList>& published);

// The main menu's entries, in their order on screen.
enum class MainMenuEntry { droneCalibration, parameters, settings };
std::vector<MainMenuEntry> mainMenuEntries(bool developerMode);
QString mainMenuEntryText(MainMenuEntry entry);
// The route an entry opens, or empty when choosing it does nothing: the calibration entry
// leads to its page only when developer mode was on at the screen's last build.
QString mainMenuEntryRoute(MainMenuEntry entry, bool developerModeAtLastBuild);

// The three side panels; at most one is open, because each toggle closes the other two
// first.
enum class SidePanel { allTelemetry, terrain, geoFence };
struct SidePanelStep {
  enum class Action { close, toggle };
  SidePanel panel;
  Action action;
  bool operator==(const SidePanelStep&) const = default;
};
// The steps of one toggle, in the order they run.
std::vector<SidePanelStep> sidePanelToggleSteps(SidePanel toggled);

// A rectangle of the size with its corners rounded to the radius (at most half its
// shorter side), as the rectangle cut by two parallelograms as high as it: each has its
// top and bottom on the rectangle's and its sides sheared by `shear` (x grows by shear × y
// down its height), tangent to two opposite corners' arcs at 45 degrees (shear 1: the
// bottom-left and top-right corners, shear -1: the top-left and bottom-right). An item
// clipped to the rectangle and then to both shows at most a pixel of its corners outside
// the arcs, on every scene graph, and is neither captured nor transformed itself: each
// shear is undone exactly inside its clip. The parallelogram's x at y = 0 and its width.
struct CornerShearClip {
  double x = 0;
  double width = 0;
};
CornerShearClip cornerShearClip(double width, double height, double radius, double shear);

// What the screen does with a key event it receives.
enum class KeyRoute { keyDown, keyUp, keyRepeat, ignore };
// press: a press (else a release); autoRepeat: the toolkit's repeat of a held key (its
// repeated releases are not real releases).
KeyRoute keyRouteOf(bool press, bool autoRepeat);
// Whether the event counts as handled, given what the keyboard control answered (a key
// repeat and an ignored event never count).
bool keyEventHandled(KeyRoute route, bool serviceAnswer);
