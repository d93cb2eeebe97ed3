#pragma once
// MaintenanceScreens: makes the state of the parameter editor, the calibration page, the
// registration page and the flight-data log page for their QML pages.
//
// The window's QML reaches it as the context property `maintenanceScreens`. Each
// create... call makes a new state owned by the given page item (destroyed with it; the
// QML engine never collects it). Without the aircraft-side holders (MaintenanceSources
// left empty, as before the services have started) or without the container's settings
// it makes nothing (null) and the page shows only its frame.
//
// release(): at the start of the exit sequence, before the holders the states read are
// disposed. `live` turns false first (the pages drop their content), then every state
// made is destroyed; nothing more is made afterwards. Idempotent.

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>

#include "calibration_state.h"
#include "parameter_editor_state.h"
#include "pairing_state.h"
#include "registration_page_state.h"
#include "shell_services.h"
#include "state_container.h"
#include "ulg_page_state.h"

class MaintenanceScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The maintenance pages' state comes with the station window.")
  Q_PROPERTY(bool live READ live NOTIFY liveChanged)

 public:
  // container may be null; it must outlive every state made.
  MaintenanceScreens(StateContainer* container, MaintenanceSources sources, QObject* parent = nullptr);

  bool live() const { return !_released; }

  Q_INVOKABLE ParameterEditorState* createParameterEditor(QObject* page);
  Q_INVOKABLE CalibrationState* createCalibration(QObject* page);
  Q_INVOKABLE RegistrationPageState* createRegistration(QObject* page);
  Q_INVOKABLE UlgPageState* createUlg(QObject* page);

  void release();

 signals:
  void liveChanged();

 private:
  bool hasSettings() const { return !_released && _container && _container->hasSettings(); }
  template <typename S>
  S* owned(S* state);

  StateContainer* _container;
  MaintenanceSources _sources;
  bool _released = false;
  std::vector<QPointer<QObject>> _made;
};
