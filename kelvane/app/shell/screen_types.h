/*
 * Registers C++ state, model and page types with QML through small structs that hold no data. The
 * build reads the macros in each struct, and QML_FOREIGN directs the registration to the class it
 * names, whose full definition comes from the includes. Types marked uncreatable can be named in
 * QML, but their objects have to come from C++. The named page states and holders without that
 * mark can be declared in QML itself, and two types are registered without a name.
 */
#pragma once
// The screen areas' state types as the module Kelvane.Station shows them to QML. They
// live in libraries without QML modules of their own; registering them here gives the
// QML tools their properties, so that a misspelt binding is a build-time finding.

#include <QtQml/qqmlregistration.h>

#include "kelvane/app/maintenance/calibration_state.h"
#include "kelvane/app/settings/config_editor_state.h"
#include "kelvane/app/settings/controls_mapping/controls_mapping_screen.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/settings/flight_rules_editor_state.h"
#include "kelvane/app/settings/log_viewer_state.h"
#include "kelvane/app/shell/maintenance_screens.h"
#include "kelvane/app/maintenance/parameter_editor_state.h"
#include "kelvane/app/maintenance/pairing/registration_page_state.h"
#include "kelvane/app/settings/settings_hub_state.h"
#include "kelvane/app/settings/settings_screens.h"
#include "kelvane/app/maintenance/pairing/ulg_page_state.h"

// Q_GADGET makes moc process the struct, and without it the QML macros inside would register
// nothing. The struct's own name is not what QML files write: they use the name given to
// QML_NAMED_ELEMENT.
struct SettingsScreensForeign {
  Q_GADGET
  QML_FOREIGN(SettingsScreens)
  QML_NAMED_ELEMENT(SettingsScreens)
  QML_UNCREATABLE("Made by the station for its page.")
};

// QML can use this name as the type of a property, but declaring a SettingsHubState object there
// fails with the text given to QML_UNCREATABLE.
struct SettingsHubStateForeign {
  Q_GADGET
  QML_FOREIGN(SettingsHubState)
  QML_NAMED_ELEMENT(SettingsHubState)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct ConfigEditorStateForeign {
  Q_GADGET
  QML_FOREIGN(ConfigEditorState)
  QML_NAMED_ELEMENT(ConfigEditorState)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct FlightRulesEditorStateForeign {
  Q_GADGET
  QML_FOREIGN(FlightRulesEditorState)
  QML_NAMED_ELEMENT(FlightRulesEditorState)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct LogViewerStateForeign {
  Q_GADGET
  QML_FOREIGN(LogViewerState)
  QML_NAMED_ELEMENT(LogViewerState)
  QML_UNCREATABLE("Made by the station for its page.")
};

// Registering the viewer's state does not cover this class: the tools can check bindings on a
// LogLinesModel object only when the class has a registration of its own.
struct LogLinesModelForeign {
  Q_GADGET
  QML_FOREIGN(LogLinesModel)
  QML_NAMED_ELEMENT(LogLinesModel)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct ParameterEditorStateForeign {
  Q_GADGET
  QML_FOREIGN(ParameterEditorState)
  QML_NAMED_ELEMENT(ParameterEditorState)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct CalibrationStateForeign {
  Q_GADGET
  QML_FOREIGN(CalibrationState)
  QML_NAMED_ELEMENT(CalibrationState)
  QML_UNCREATABLE("Made by the station for its page.")
};

// The message is only text for whoever writes the QML; it does not set who owns the object or how
// long it lives.
struct CalibrationButtonsModelForeign {
  Q_GADGET
  QML_FOREIGN(CalibrationButtonsModel)
  QML_NAMED_ELEMENT(CalibrationButtonsModel)
  QML_UNCREATABLE("Made by its page's state.")
};

struct DroneRowsModelForeign {
  Q_GADGET
  QML_FOREIGN(DroneRowsModel)
  QML_NAMED_ELEMENT(DroneRowsModel)
  QML_UNCREATABLE("Made by its page's state.")
};

struct RegistrationPageStateForeign {
  Q_GADGET
  QML_FOREIGN(RegistrationPageState)
  QML_NAMED_ELEMENT(RegistrationPageState)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct UlgPageStateForeign {
  Q_GADGET
  QML_FOREIGN(UlgPageState)
  QML_NAMED_ELEMENT(UlgPageState)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct ControlsMappingScreenForeign {
  Q_GADGET
  QML_FOREIGN(ControlsMappingScreen)
  QML_NAMED_ELEMENT(ControlsMappingScreen)
  QML_UNCREATABLE("Made by the station for its page.")
};

struct ControlsMappingStateForeign {
  Q_GADGET
  QML_FOREIGN(ControlsMappingState)
  QML_NAMED_ELEMENT(ControlsMappingState)
  QML_UNCREATABLE("Made by its page state.")
};

// Declared by the controls mapping page with its required screen.
struct ControlsMappingPageStateForeign {
  // There is no QML_UNCREATABLE here, so a page can declare the object itself. For that the
  // foreign class must keep a constructor that can be called without arguments.
  Q_GADGET
  QML_FOREIGN(ControlsMappingPageState)
  QML_NAMED_ELEMENT(ControlsMappingPageState)
};

// Declared by the settings pages with their required screens.
struct SettingsPageStateForeign {
  // An anonymous type can be neither named nor created in a QML file, yet its properties stay
  // known to the tools where another registered type refers to it or derives from it.
  Q_GADGET
  QML_FOREIGN(SettingsPageState)
  QML_ANONYMOUS
};

struct SettingsHubPageStateForeign {
  Q_GADGET
  QML_FOREIGN(SettingsHubPageState)
  QML_NAMED_ELEMENT(SettingsHubPageState)
};

struct ConfigEditorPageStateForeign {
  Q_GADGET
  QML_FOREIGN(ConfigEditorPageState)
  QML_NAMED_ELEMENT(ConfigEditorPageState)
};

struct FlightRulesEditorPageStateForeign {
  Q_GADGET
  QML_FOREIGN(FlightRulesEditorPageState)
  QML_NAMED_ELEMENT(FlightRulesEditorPageState)
};

struct LogViewerPageStateForeign {
  Q_GADGET
  QML_FOREIGN(LogViewerPageState)
  QML_NAMED_ELEMENT(LogViewerPageState)
};

// Declared by the maintenance pages with their required screens.
struct MaintenancePageStateForeign {
  Q_GADGET
  QML_FOREIGN(MaintenancePageState)
  QML_ANONYMOUS
};

struct ParameterEditorPageStateForeign {
  Q_GADGET
  QML_FOREIGN(ParameterEditorPageState)
  QML_NAMED_ELEMENT(ParameterEditorPageState)
};

struct CalibrationPageStateForeign {
  Q_GADGET
  QML_FOREIGN(CalibrationPageState)
  QML_NAMED_ELEMENT(CalibrationPageState)
};

// The holder can be declared in QML while RegistrationPageState, registered further up, cannot, so
// a page declares the former and has to be given the latter.
struct RegistrationPageHolderForeign {
  Q_GADGET
  QML_FOREIGN(RegistrationPageHolder)
  QML_NAMED_ELEMENT(RegistrationPageHolder)
};

struct UlgPageHolderForeign {
  Q_GADGET
  QML_FOREIGN(UlgPageHolder)
  QML_NAMED_ELEMENT(UlgPageHolder)
};

// From here to the end the types are uncreatable again: QML can use the objects it is handed but
// cannot declare new ones.
struct FlightScreenForeign {
  Q_GADGET
  QML_FOREIGN(FlightScreen)
  QML_NAMED_ELEMENT(FlightScreen)
  QML_UNCREATABLE("The flight screen's state comes with the station window.")
};

struct FlightKeyboardForeign {
  Q_GADGET
  QML_FOREIGN(FlightKeyboard)
  QML_NAMED_ELEMENT(FlightKeyboard)
  QML_UNCREATABLE("The flight screen's keyboard comes with the station window.")
};

struct FlightVideoForeign {
  Q_GADGET
  QML_FOREIGN(FlightVideo)
  QML_NAMED_ELEMENT(FlightVideo)
  QML_UNCREATABLE("The flight screen's video comes with the station window.")
};
