#pragma once
// The station window over a real state container with stand-ins for the aircraft-side
// holders, for the pages' tests: an aircraft that answers at once (its parameter table,
// every update accepted and kept), the pairing state over a drone cache, and the window's
// page stack. A QML warning anywhere fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <QHostAddress>
#include <QQuickItem>

#include "kelvane/app/maintenance/pairing/pairing_state.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"
#include "kelvane/storage/services/drone_cache.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/station/loaded_window.h"
#include "testkit/station/temp_settings.h"

namespace pagestest {

inline Task<> noop() { co_return; }
inline Task<Status> succeeded() { co_return Status(); }

inline ParameterValue intRecord(std::string name, int32_t value, int32_t defaultValue) {
  Bytes v(4), d(4);
  std::memcpy(v.data(), &value, 4);
  std::memcpy(d.data(), &defaultValue, 4);
  return ParameterValue(std::move(name), ParameterValueType::int32, v, d, ParameterSpace::user);
}

// An aircraft that answers at once: its table, and every update accepted (and kept).
class AnsweringAircraft : public MaintenanceAircraft {
 public:
  ParameterTable table;
  std::vector<ParameterValue> sets;
  bool failLoads = false;

  Task<Result<ParameterTable>> getAllParameters() override {
    if (failLoads) return answer(Result<ParameterTable>(makeInternalError("Test load refused")));
    return answer(ParameterTable(table));
  }
  Task<Status> setParameter(ParameterValue value) override {
    sets.push_back(std::move(value));
    return succeeded();
  }
  Task<Status> sendSensorCalibrationCommand(SensorType) override { return succeeded(); }
  Task<Status> sendCameraCommand(CameraCommand, bool) override { return succeeded(); }

 private:
  static Task<Result<ParameterTable>> answer(Result<ParameterTable> result) { co_return result; }
};

class MaintenancePagesTest : public ::testing::Test {
 protected:
  // withSources false: the pages get no aircraft-side holders (before the services
  // have started).
  void open(const char* languageCode = "en", bool withSources = true) {
    AppConfig config = AppConfig::defaults();
    config.developerModeEnabled = true;
    config.languageCode = languageCode;
    config.logBufferSizeMb = 3;
    settings = std::make_unique<TempSettings>(clock, config);
    StateContainerOptions options;
    options.networkAddressLister = [this] { return std::optional<QList<QHostAddress>>(addresses); };
    options.ulgLogServiceFactory = [this](int mb) {
      return std::make_unique<UlgLogService>(mb, TopicRegistry{}, clock, [] { return std::nullopt; });
    };
    container = std::make_unique<StateContainer>(clock, options);
    container->installSettings(settings->seed);
    container->bindActiveAircraft(streams);

    PairingStateInputs inputs;
    inputs.droneChanges = &drones;
    inputs.readDrones = [this] { return drones.values(); };
    inputs.registrationActive = &registrationActive;
    inputs.pairing.startRegistration = [this] {
      ++pairingStarts;
      return noop();
    };
    inputs.pairing.stopRegistration = [] { return noop(); };
    inputs.pairing.unregister = [](NodeAddress) { return succeeded(); };
    inputs.gotoTarget = &gotoTarget;
    pairing = std::make_unique<PairingState>(std::move(inputs), *container);

    language = std::make_unique<LocaleProvider>(container->appConfigNotifierProvider());
    MaintenanceSources sources;
    if (withSources) sources = MaintenanceSources{&activeAircraft, &statusText, pairing.get()};
    MainApplicationInputs windowInputs = containerWindowInputs(*container, *language, clock);
    windowInputs.dispose = [this]() -> Task<> {
      ++disposals;
      return noop();
    };
    windowInputs.maintenance = sources;
    window = std::make_unique<LoadedWindow>(std::move(windowInputs));
    ASSERT_TRUE(window->loaded().ok()) << window->loaded().error()->format();
    app = &window->app();
    stack = window->stack();
  }
  void TearDown() override {
    window.reset();
    language.reset();
    pairing.reset();
    container.reset();
    settings.reset();
  }

  bool settle() { return window->settle(); }
  QQuickItem* top() const { return window->top(); }
  QObject* push(const char* route) {
    app->navigator().push(QString::fromLatin1(route));
    EXPECT_TRUE(settle());
    // The parameter editor's first load and the pages' first timers.
    clock.advance(Millis(0));
    return top();
  }
  static QString textOf(QObject* page, const char* name) { return textOfItem(page, name); }
  static bool visible(QObject* page, const char* name) { return itemVisible(page, name); }
  // The calibration log's rows that are made (those in view), top to bottom.
  static QStringList logLines(QObject* page) {
    auto* log = qobject_cast<QQuickItem*>(findByName(page, "calibrationLog"));
    QQuickItem* rows = log ? log->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!rows) return {QStringLiteral("<no log>")};
    QList<QQuickItem*> made;
    for (QQuickItem* row : rows->childItems())
      if (row->objectName() == QLatin1String("calibrationLogLine") && row->isVisible()) made << row;
    std::sort(made.begin(), made.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    QStringList lines;
    for (QQuickItem* row : made) lines << row->property("text").toString();
    return lines;
  }
  static QObject* contentOf(QObject* page, const char* loader) {
    QObject* content = findByName(page, loader);
    return content ? content->property("item").value<QObject*>() : nullptr;
  }

  FakeClock clock;
  // The host's addresses that the network listing finds.
  QList<QHostAddress> addresses;
  std::unique_ptr<TempSettings> settings;
  ValueHolder<AircraftMessageStreams> streams;
  ValueHolder<MaintenanceAircraftPtr> activeAircraft;
  ValueHolder<StatusTextLogView> statusText;
  std::shared_ptr<StatusTextLog> statusLog = std::make_shared<StatusTextLog>();
  // The aircraft's controller takes a text: the holder tells of it.
  void addStatusText(std::string text) {
    statusLog->append(std::move(text));
    statusText.set(StatusTextLogView{statusLog, statusLog->appended()});
  }
  DroneCache drones;
  ValueNotifier<bool> registrationActive{false};
  ValueNotifier<std::optional<GotoTargetRecord>> gotoTarget;
  int pairingStarts = 0;
  int disposals = 0;
  std::unique_ptr<StateContainer> container;
  std::unique_ptr<PairingState> pairing;
  std::unique_ptr<LocaleProvider> language;
  std::unique_ptr<LoadedWindow> window;
  MainApplication* app = nullptr;
  QObject* stack = nullptr;
};

}  // namespace pagestest
