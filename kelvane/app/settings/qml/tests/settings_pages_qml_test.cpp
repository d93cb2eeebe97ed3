// The settings hub, the configuration and flight-rules editors and the log viewer over
// real QML and a real state container: each page opens with its title and content, and
// its bindings follow the state. A QML warning anywhere fails the test.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>
#include <cstring>
#include <vector>

#include <QHostAddress>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "kelvane/app/settings/qml/tests/settings_window_fixture.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/station/drawn_texts.h"
#include "testkit/station/loaded_window.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/settings/controls_mapping/controls_mapping_state.h"
#include "kelvane/app/shell/main_application.h"
#include "testkit/station/temp_settings.h"

namespace {

AppConfig startConfig(bool developerMode, const char* languageCode) {
  AppConfig config = AppConfig::defaults();
  config.developerModeEnabled = developerMode;
  config.networkInterfaceIp = "10.9.9.9";  // not among the listed addresses
  config.languageCode = languageCode;
  return config;
}

class SettingsPagesTest : public SettingsWindowFixture {
 protected:
  void open(bool developerMode, const char* languageCode = "en") {
    openWindow(startConfig(developerMode, languageCode), "10.0.0.2", [this](MainApplicationInputs& inputs) {
      inputs.dispose = [this]() -> Task<> {
        ++disposals;
        for (const QPointer<QObject>& state : watchedStates) statesLeftAtDisposal += state.isNull() ? 0 : 1;
        return noop();
      };
    });
    if (!window || !window->loaded().ok()) return;
    app = &window->app();
    stack = window->stack();
  }

  bool settle() { return window->settle(); }
  QQuickItem* top() const { return window->top(); }
  int depth() const { return window->depth(); }
  QObject* push(const char* route) {
    QObject* page = window->push(route);
    EXPECT_NE(page, nullptr) << route;
    return page;
  }
  template <typename S>
  static S* stateOf(QObject* page, const char* property) {
    return qobject_cast<S*>(page->property(property).value<QObject*>());
  }
  static QString textOf(QObject* page, const char* name) { return textOfItem(page, name); }
  static bool visible(QObject* page, const char* name) { return itemVisible(page, name); }
  static void click(QObject* page, const char* name, const char* signal = "clicked") {
    QObject* button = findByName(page, name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(QMetaObject::invokeMethod(button, signal)) << name;
  }
  // The interface list's first poll, and the reports made so far.
  void deliver() { clock.advance(Millis(0)); }

  static Task<> noop() { co_return; }

  // The exit sequence's disposal of the services, and the states still made then.
  int disposals = 0;
  std::vector<QPointer<QObject>> watchedStates;
  int statesLeftAtDisposal = 0;
  MainApplication* app = nullptr;
  QObject* stack = nullptr;
};

// The centre of an item in scene coordinates once the layout has stopped moving it: a
// column that just showed more entries places them on its next polish.
QPoint settledCenter(QQuickItem* item) {
  QPoint last = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  for (int steady = 0, turns = 0; steady < 3 && turns < 200; ++turns) {
    QTest::qWait(10);
    const QPoint now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    steady = (now == last) ? steady + 1 : 0;
    last = now;
  }
  return last;
}

struct SettingsPageCase {
  const char* route;
  const char* page;
  const char* title;
  const char* content;
};

const SettingsPageCase kSettingsPages[] = {
    {"/settings", "settingsHubPage", "Settings", "hubContent"},
    {"/config", "appConfigPage", "App Config", "configContent"},
    {"/flight-rules", "flightRulesPage", "Flight rules", "flightRulesContent"},
    {"/logs", "logsPage", "Logs", "logsContent"},
};

TEST_F(SettingsPagesTest, EachPageOpensWithItsTitleAndContent) {
  open(true);
  for (const SettingsPageCase& c : kSettingsPages) {
    SCOPED_TRACE(c.route);
    QObject* page = push(c.route);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), c.page);
    EXPECT_EQ(textOf(page, "topBarTitle"), c.title);
    QObject* content = findByName(page, c.content);
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->property("item").value<QObject*>(), nullptr);
    deliver();
    app->navigator().pop();
    ASSERT_TRUE(settle());
    EXPECT_EQ(depth(), 1);
  }
}

// Each page declares its state as an element with the screens as its required input; the
// element makes the state once complete, owns it, and takes it when it goes.
TEST_F(SettingsPagesTest, EachPageStateElementMakesAndOwnsItsState) {
  open(true);
  struct ElementCase {
    const char* element;
    const char* state;
  };
  const ElementCase kElements[] = {
      {"SettingsHubPageState", "hub"},
      {"ConfigEditorPageState", "editor"},
      {"FlightRulesEditorPageState", "editor"},
      {"LogViewerPageState", "viewer"},
  };
  for (const ElementCase& c : kElements) {
    SCOPED_TRACE(c.element);
    QQmlComponent declared(&app->engine());
    declared.setData(
        QStringLiteral("import Kelvane.Station\nimport Kelvane.SettingsState\n%1 { screens: Station.settings }")
            .arg(c.element)
            .toUtf8(),
        QUrl());
    std::unique_ptr<QObject> element(declared.create());
    ASSERT_NE(element, nullptr) << declared.errorString().toStdString();
    QPointer<QObject> state = element->property(c.state).value<QObject*>();
    ASSERT_FALSE(state.isNull());
    EXPECT_EQ(state->parent(), element.get());
    element.reset();
    EXPECT_TRUE(state.isNull());

    // The screens are required: an element without them is refused.
    QQmlComponent bare(&app->engine());
    bare.setData(QStringLiteral("import Kelvane.SettingsState\n%1 {}").arg(c.element).toUtf8(), QUrl());
    std::unique_ptr<QObject> refused(bare.create());
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(bare.errorString().contains("screens")) << bare.errorString().toStdString();
  }
}

// Every settings page open at the exit drops its content, then its state, before the
// services are disposed (and after them the container's holders the states read).
TEST_F(SettingsPagesTest, ExitReleasesThePagesStateBeforeTheServicesAreDisposed) {
  open(true);
  const char* kStates[] = {"hub", "editor", "editor", "viewer"};
  std::vector<QPointer<QObject>> pages;
  for (std::size_t i = 0; i < std::size(kSettingsPages); ++i) {
    SCOPED_TRACE(kSettingsPages[i].route);
    QObject* page = push(kSettingsPages[i].route);
    ASSERT_NE(page, nullptr);
    deliver();
    pages.emplace_back(page);
    watchedStates.emplace_back(page->property(kStates[i]).value<QObject*>());
    ASSERT_FALSE(watchedStates.back().isNull());
  }

  EXPECT_FALSE(app->shell().requestExit());
  ASSERT_TRUE(spinUntil([this] { return disposals == 1; }));
  EXPECT_EQ(statesLeftAtDisposal, 0);
  EXPECT_FALSE(app->settingsScreens().live());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(kSettingsPages[i].route);
    ASSERT_FALSE(pages[i].isNull());
    QObject* content = findByName(pages[i], kSettingsPages[i].content);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->property("item").value<QObject*>(), nullptr);
  }
  // The holders' notifications after the release reach no page.
  container->showPerformanceOverlayProvider().notifier().close();
  clock.advance(Millis(6000));
}

TEST_F(SettingsPagesTest, TheHoldOnTheVersionLabelRevealsTheDeveloperEntries) {
  open(false);
  QObject* page = push("/settings");
  EXPECT_FALSE(visible(page, "developerEntries"));
  EXPECT_EQ(textOf(page, "storedLanguage"), QString::fromUtf8("English  \u25BE"));
  auto* hub = stateOf<SettingsHubState>(page, "hub");
  ASSERT_NE(hub, nullptr);
  auto* label = qobject_cast<QQuickItem*>(findByName(page, "versionLabel"));
  ASSERT_NE(label, nullptr);
  const QPoint at = settledCenter(label);

  // A short press does nothing; a 5 s one switches developer mode on with the pointer down.
  QTest::mousePress(app->window(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(hub->holdPending());
  clock.advance(Millis(4000));
  QTest::mouseRelease(app->window(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(hub->holdPending());
  clock.advance(Millis(2000));
  EXPECT_FALSE(hub->developerMode());

  QTest::mousePress(app->window(), Qt::LeftButton, {}, at);
  clock.advance(SettingsHubState::developerModeHold);
  ASSERT_TRUE(spinUntil([&] { return hub->developerMode(); }));
  QTest::mouseRelease(app->window(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(visible(page, "developerEntries"));
  deliver();
  EXPECT_EQ(app->snackBar().text(), "Developer mode enabled");

  // The overlay switch negates the overlay's state and shows it, whoever changes it.
  auto* overlaySwitch = qobject_cast<QQuickItem*>(findByName(page, "performanceOverlaySwitch"));
  ASSERT_NE(overlaySwitch, nullptr);
  ASSERT_TRUE(spinUntil([&] { return overlaySwitch->isVisible() && overlaySwitch->width() > 0; }));
  const QPoint switchAt = settledCenter(overlaySwitch);
  QTest::mouseClick(app->window(), Qt::LeftButton, {}, switchAt);
  EXPECT_TRUE(container->showPerformanceOverlayProvider().value());
  EXPECT_TRUE(overlaySwitch->property("checked").toBool());
  container->showPerformanceOverlayProvider().notifier().close();
  EXPECT_FALSE(overlaySwitch->property("checked").toBool());
  QTest::mouseClick(app->window(), Qt::LeftButton, {}, switchAt);
  EXPECT_TRUE(container->showPerformanceOverlayProvider().value());
  EXPECT_TRUE(overlaySwitch->property("checked").toBool());
  EXPECT_EQ(app->snackBar().text(), "Developer mode enabled");

  click(page, "exitDeveloperMode", "tapped");
  ASSERT_TRUE(spinUntil([&] { return !hub->developerMode(); }));
  EXPECT_FALSE(visible(page, "developerEntries"));
}

TEST_F(SettingsPagesTest, TheConfigEditorShowsTheLostInterfaceAndRefusesToSaveWithoutOne) {
  open(true);
  QObject* page = push("/config");
  deliver();  // the first interface listing
  EXPECT_TRUE(visible(page, "interfaceLostBanner"));
  EXPECT_TRUE(visible(page, "interfaceDropdown"));
  EXPECT_EQ(textOf(page, "manetField"), "11000022");
  QObject* dropdown = findByName(page, "interfaceDropdown");
  EXPECT_EQ(dropdown->property("displayText").toString(), "Select interface...");
  click(page, "saveButton");
  deliver();
  EXPECT_EQ(app->snackBar().text(), "Select network interface");
  EXPECT_EQ(depth(), 2);

  // A chosen interface stays shown across the next listings.
  auto* editor = stateOf<ConfigEditorState>(page, "editor");
  ASSERT_NE(editor, nullptr);
  editor->selectInterface("127.0.0.1");
  EXPECT_EQ(dropdown->property("currentIndex").toInt(), 1);
  for (int poll = 0; poll < 2; ++poll) {
    clock.advance(NetworkInterfacesProvider::pollInterval);
    EXPECT_EQ(dropdown->property("currentIndex").toInt(), 1);
    EXPECT_EQ(dropdown->property("displayText").toString(), "127.0.0.1");
  }
}

TEST_F(SettingsPagesTest, TheStatesReportsAndNoticesAreInTheActiveLanguage) {
  open(true, "es");
  QObject* hub = push("/settings");
  EXPECT_EQ(textOf(hub, "topBarTitle"), "Ajustes");
  QObject* config = push("/config");
  deliver();
  click(config, "saveButton");
  deliver();
  EXPECT_EQ(app->snackBar().text(), "Seleccione la interfaz de red");
  app->navigator().pop();
  ASSERT_TRUE(settle());

  // The log viewer's notice (the tests' logger writes to the console only) in Spanish,
  // then again in English once the language changes while the page is open.
  QObject* logs = push("/logs");
  deliver();
  auto* viewer = stateOf<LogViewerState>(logs, "viewer");
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->lines()->lines().size(), 1u);
  EXPECT_EQ(viewer->lines()->lines().front().text,
            "No hay archivo de registro. Los registros solo se escriben en archivo en las versiones de producción.");
  viewer->tapLevel(2);

  // Choosing "System default" stores the empty code; the system's English then applies.
  auto* hubState = stateOf<SettingsHubState>(hub, "hub");
  ASSERT_NE(hubState, nullptr);
  hubState->chooseLanguage("");
  ASSERT_TRUE(spinUntil([&] { return app->localization().language() == "en"; }));
  deliver();
  ASSERT_EQ(viewer->lines()->lines().size(), 1u);
  EXPECT_EQ(viewer->lines()->lines().front().text,
            "No log file available. Logs are only written to file in release builds.");
  EXPECT_EQ(viewer->selectedLevel(), LogViewerState::Level::Warning);
  app->navigator().pop();
  ASSERT_TRUE(settle());
  EXPECT_EQ(textOf(hub, "storedLanguage"), QString::fromUtf8("System default  \u25BE"));
}

TEST_F(SettingsPagesTest, TheFlightRulesEditorSavesAndCloses) {
  open(false);
  QObject* page = push("/flight-rules");
  EXPECT_EQ(textOf(page, "safetyGapField"), "20.0");
  EXPECT_EQ(textOf(page, "defaultWaitField"), "300.0");
  EXPECT_EQ(textOf(page, "warningDistanceField"), "40.0");
  auto* editor = stateOf<FlightRulesEditorState>(page, "editor");
  ASSERT_NE(editor, nullptr);
  editor->setSafetyGapText("12,5");
  EXPECT_EQ(textOf(page, "safetyGapField"), "12,5");
  click(page, "saveButton");
  ASSERT_TRUE(spinUntil([&] { return depth() == 1 && !stack->property("busy").toBool(); }));
  EXPECT_EQ(container->flightRulesNotifierProvider().value().safetyGapMeters, 12.5);
}

TEST_F(SettingsPagesTest, TheLogViewerShowsItsNoticeUnderEveryFilter) {
  open(true);
  QObject* page = push("/logs");
  auto* viewer = stateOf<LogViewerState>(page, "viewer");
  ASSERT_NE(viewer, nullptr);
  deliver();
  ASSERT_EQ(viewer->loadState(), LogViewerState::LoadState::Finished);
  QObject* list = findByName(page, "logLines");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), 1);
  viewer->tapLevel(3);
  EXPECT_EQ(list->property("count").toInt(), 1);  // the console-only notice is pinned
  EXPECT_TRUE(visible(page, "logLines"));

  // A row: 10 point monospace, each line 1.4 times the face's own line height, as the text
  // layout lays it: on whole pixels, the face's line spacing rounded up.
  auto* row = qobject_cast<QQuickItem*>(findByName(page, "logLine"));
  ASSERT_NE(row, nullptr);
  const QFont font = row->property("font").value<QFont>();
  EXPECT_EQ(font.pointSizeF(), 10.0);
  const QFontMetricsF metrics(font);  // every character as wide as the next
  EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("MMMM")));
  const double lines = row->property("lineCount").toDouble();
  ASSERT_GE(lines, 1);
  EXPECT_NEAR(row->property("contentHeight").toDouble() / lines / std::ceil(QFontMetricsF(font).lineSpacing()), 1.4, 0.08);

  // In a narrow window the notice wraps between its words, never inside one.
  window->window()->resize(360, 600);
  ASSERT_TRUE(spinUntil([&] { return row->property("lineCount").toInt() >= 2; }));
  const int length = row->property("length").toInt();
  QString text;
  ASSERT_TRUE(QMetaObject::invokeMethod(row, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0), Q_ARG(int, length)));
  auto topAt = [&](int position) {
    QRectF r;
    EXPECT_TRUE(QMetaObject::invokeMethod(row, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, position)));
    return r.top();
  };
  int breaks = 0;
  for (int i = 1; i < text.size(); ++i) {
    if (topAt(i) <= topAt(i - 1)) continue;
    ++breaks;
    EXPECT_TRUE(text.at(i - 1).isSpace() || text.at(i).isSpace()) << "cut at " << i << ": " << text.toStdString();
  }
  EXPECT_GE(breaks, 1);
}

// The pages compare the states' levels against their enum names: each name, read in a
// page's own context, is the level the state reports.
TEST_F(SettingsPagesTest, ThePagesReadTheLevelsByTheirEnumNames) {
  open(true);
  struct LevelCase {
    const char* route;
    const char* expression;
  };
  const LevelCase cases[] = {
      {"/config", "page.editor.interfaceListState === ConfigEditorState.Listed"},
      {"/config", "ConfigEditorState.Loading !== ConfigEditorState.Failed"},
      {"/logs", "page.viewer.loadState === LogViewerState.Finished"},
      {"/logs", "page.viewer.selectedLevel === LogViewerState.None"},
      {"/logs", "(page.viewer.tapLevel(LogViewerState.Warning), page.viewer.selectedLevel === LogViewerState.Warning)"},
  };
  for (const LevelCase& c : cases) {
    QObject* page = push(c.route);
    ASSERT_NE(page, nullptr);
    deliver();
    QQmlExpression expression(qmlContext(page), page, QString::fromUtf8(c.expression));
    bool undefined = true;
    const QVariant result = expression.evaluate(&undefined);
    EXPECT_FALSE(expression.hasError()) << c.expression << ": " << expression.error().toString().toStdString();
    EXPECT_FALSE(undefined) << c.expression;
    EXPECT_TRUE(result.toBool()) << c.expression;
    app->navigator().pop();
    ASSERT_TRUE(settle());
  }
}

// Every text of the hub (its developer entries shown), of the controls mapping page (one
// axis row and one button row detecting) and of the other settings pages draws with the
// fonts of the machine, in each language: an icon is never a character no font has.
TEST_F(SettingsPagesTest, EveryTextOfTheHubAndTheControlsPageDraws) {
  auto expectDrawn = [](QObject* page) {
    const QStringList missing = textsWithoutGlyphs(qobject_cast<QQuickItem*>(page));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
  };
  for (const char* languageCode : {"en", "es", "ar"}) {
    SCOPED_TRACE(languageCode);
    open(true, languageCode);
    QObject* hub = push("/settings");
    ASSERT_NE(hub, nullptr);
    deliver();
    expectDrawn(hub);
    const QByteArray hubPicture = qgetenv("KELVANE_HUB_SCREENSHOT");
    if (std::strcmp(languageCode, "en") == 0 && !hubPicture.isEmpty()) {
      EXPECT_TRUE(window->window()->grabWindow().save(QString::fromLocal8Bit(hubPicture)));
    }

    QObject* controls = push("/controls");
    ASSERT_NE(controls, nullptr);
    auto* form = stateOf<ControlsMappingState>(controls, "form");
    ASSERT_NE(form, nullptr);
    expectDrawn(controls);
    form->startAxisDetect("axisRoll");
    form->startButtonDetect("buttonZoomIn");
    QCoreApplication::processEvents();
    expectDrawn(controls);
    // The documentation's pictures of the page, with its two detections showing.
    const QByteArray pictures = qgetenv("KELVANE_DOCS_PICTURES");
    if (!pictures.isEmpty()) {
      const QString name = QString::fromLocal8Bit(pictures) + "/controls-mapping-" + languageCode + ".png";
      EXPECT_TRUE(window->window()->grabWindow().save(name)) << name.toStdString();
    }
    for (const char* route : {"/config", "/flight-rules", "/logs"}) {
      SCOPED_TRACE(route);
      QObject* other = push(route);
      ASSERT_NE(other, nullptr);
      deliver();
      expectDrawn(other);
    }
    TearDown();
  }
}

}  // namespace
