#pragma once
// MaintenanceScreens: the source of the state of the parameter editor, the calibration
// page, the registration page and the flight-data log page; the QML reads it as
// `Station.maintenance`.
//
// Each page declares its state as an element with the screens as its one required input
// (page_state.h):
//   ParameterEditorPageState { id: pageState; screens: Station.maintenance }
// (and CalibrationPageState, RegistrationPageHolder, UlgPageHolder likewise). Once the
// component is complete the element makes its state, owned by the element and so by the
// page (destroyed with it; the QML engine never collects it). Without the aircraft-side
// holders (MaintenanceSources left empty, as before the services have started) or
// without the container's settings it makes nothing (null) and the page shows only its
// frame.
//
// release(): at the start of the exit sequence, before the holders the states read are
// disposed. `live` turns false first (the pages drop their content), then every live
// page state drops the state it made (its `state` property turns null; the element the
// page holds stays); nothing more is made afterwards. Idempotent.

#include <optional>
#include <string>

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQmlParserStatus>

#include "kelvane/app/common/page_state.h"
#include "kelvane/app/maintenance/calibration_state.h"
#include "kelvane/app/maintenance/maintenance_aircraft.h"
#include "kelvane/app/maintenance/parameter_editor_state.h"
#include "kelvane/app/maintenance/pairing/pairing_state.h"
#include "kelvane/app/maintenance/pairing/registration_page_state.h"
#include "kelvane/providers/state_container.h"
#include "kelvane/providers/state_holder.h"
#include "kelvane/app/maintenance/pairing/ulg_page_state.h"

// The aircraft-side holders the maintenance pages read; each must outlive every page
// state made from it.
struct MaintenanceSources {
  ActiveMaintenanceAircraft* activeAircraft = nullptr;
  Holder<StatusTextLogView>* totalStatusText = nullptr;
  PairingState* pairing = nullptr;
};

class MaintenanceScreens : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The maintenance pages' state comes with the station window.")
  Q_PROPERTY(bool live READ live NOTIFY liveChanged)

 public:
  // container may be null; it must outlive every state made.
  MaintenanceScreens(StateContainer* container, MaintenanceSources sources, QObject* parent = nullptr);

  bool live() const { return !_pages.released(); }

  // Each makes a new state owned by `owner` (null without one, or as said above).
  ParameterEditorState* makeParameterEditor(QObject* owner);
  CalibrationState* makeCalibration(QObject* owner);
  RegistrationPageState* makeRegistration(QObject* owner);
  UlgPageState* makeUlg(QObject* owner);

  PageScreens& pages() { return _pages; }
  void release();

 signals:
  void liveChanged();

 private:
  bool hasSettings() const { return live() && _container && _container->hasSettings(); }

  StateContainer* _container;
  MaintenanceSources _sources;
  PageScreens _pages;
};

// The part every maintenance page state shares: the required screens. Each page state
// makes its state with a PageStateSlot that drops it at the screens' release.
class MaintenancePageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(MaintenanceScreens* screens READ screens WRITE setScreens NOTIFY screensChanged REQUIRED)

 public:
  MaintenanceScreens* screens() const { return _screens; }
  void setScreens(MaintenanceScreens* screens);

  void classBegin() override {}

 signals:
  void screensChanged();

 protected:
  explicit MaintenancePageState(QObject* parent) : QObject(parent) {}
  PageScreens* pages() const { return _screens ? &_screens->pages() : nullptr; }

 private:
  QPointer<MaintenanceScreens> _screens;
};

class ParameterEditorPageState : public MaintenancePageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ParameterEditorState* editor READ editor NOTIFY editorChanged)

 public:
  explicit ParameterEditorPageState(QObject* parent = nullptr)
      : MaintenancePageState(parent), _editor([this] { emit editorChanged(); }) {}
  ParameterEditorState* editor() const { return _editor.get(); }

  void componentComplete() override {
    _editor.complete(pages(), [this] { return screens()->makeParameterEditor(this); });
  }

 signals:
  void editorChanged();

 private:
  PageStateSlot<ParameterEditorState, AtRelease::drop> _editor;
};

class CalibrationPageState : public MaintenancePageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(CalibrationState* calibration READ calibration NOTIFY calibrationChanged)

 public:
  explicit CalibrationPageState(QObject* parent = nullptr)
      : MaintenancePageState(parent), _calibration([this] { emit calibrationChanged(); }) {}
  CalibrationState* calibration() const { return _calibration.get(); }

  void componentComplete() override {
    _calibration.complete(pages(), [this] { return screens()->makeCalibration(this); });
  }

 signals:
  void calibrationChanged();

 private:
  PageStateSlot<CalibrationState, AtRelease::drop> _calibration;
};

// Named "holder": RegistrationPageState is the state it holds.
class RegistrationPageHolder : public MaintenancePageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(RegistrationPageState* registration READ registration NOTIFY registrationChanged)

 public:
  explicit RegistrationPageHolder(QObject* parent = nullptr)
      : MaintenancePageState(parent), _registration([this] { emit registrationChanged(); }) {}
  RegistrationPageState* registration() const { return _registration.get(); }

  void componentComplete() override {
    _registration.complete(pages(), [this] { return screens()->makeRegistration(this); });
  }

 signals:
  void registrationChanged();

 private:
  PageStateSlot<RegistrationPageState, AtRelease::drop> _registration;
};

// Named "holder": UlgPageState is the state it holds.
class UlgPageHolder : public MaintenancePageState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(UlgPageState* ulg READ ulg NOTIFY ulgChanged)

 public:
  explicit UlgPageHolder(QObject* parent = nullptr)
      : MaintenancePageState(parent), _ulg([this] { emit ulgChanged(); }) {}
  UlgPageState* ulg() const { return _ulg.get(); }

  void componentComplete() override {
    _ulg.complete(pages(), [this] { return screens()->makeUlg(this); });
  }

 signals:
  void ulgChanged();

 private:
  PageStateSlot<UlgPageState, AtRelease::drop> _ulg;
};
