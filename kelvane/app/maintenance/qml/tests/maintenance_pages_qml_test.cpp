// The parameter editor, calibration, registration and flight-data log pages over real
// QML, a real state container and stand-ins for the aircraft-side holders: each page
// opens with its title and its state, follows it, and drops its content cleanly when the
// exit sequence releases the pages' state. A QML warning anywhere fails the test.
#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <cstring>
#include <QQuickWindow>
#include <QTest>

#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/station/drawn_texts.h"
#include "testkit/station/loaded_window.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"
#include "kelvane/app/shell/user_report_listener.h"
#include "kelvane/app/maintenance/pairing/pairing_state.h"
#include "testkit/station/qml_warning_trap.h"
#include "kelvane/app/station/station.h"
#include "kelvane/app/shell/station_shell.h"
#include "kelvane/storage/services/drone_cache.h"
#include "testkit/station/temp_settings.h"
#include "testkit/station/window_picture.h"
#include "kelvane/app/maintenance/qml/tests/maintenance_pages_fixture.h"

namespace {

using namespace pagestest;

struct MaintenancePageCase {
  const char* route;
  const char* page;
  const char* content;
  const char* title;
  const char* stateItem;  // an item showing the page's main state
  const char* stateText;
  const char* spanishTitle;
};

const MaintenancePageCase kMaintenancePages[] = {
    {"/parameters", "parametersPage", "parametersContent", "Parameters", "emptyText", "No parameters loaded",
     "Parámetros"},
    {"/calibration", "calibrationPage", "calibrationContent", "Calibrations", "calibrationLog", "",
     "Calibraciones"},
    {"/registration", "registrationPage", "registrationContent", "Registration", "emptyListText",
     "No drones registered yet", "Registro"},
    {"/ulg", "transportLogPage", "transportLogContent", "Transport Log", "currentSettingText",
     "Current setting: \u20663 MiB\u2069 — oldest messages are dropped when the buffer is full.", "Registro de transporte"},
};

TEST_F(MaintenancePagesTest, EachPageOpensWithItsTitleAndState) {
  open();
  for (const MaintenancePageCase& c : kMaintenancePages) {
    SCOPED_TRACE(c.route);
    QObject* page = push(c.route);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), c.page);
    EXPECT_EQ(textOf(page, "topBarTitle"), c.title);
    ASSERT_NE(contentOf(page, c.content), nullptr);
    EXPECT_TRUE(visible(page, c.stateItem));
    EXPECT_EQ(textOf(page, c.stateItem), c.stateText);
    app->navigator().pop();
    ASSERT_TRUE(settle());
  }
}

TEST_F(MaintenancePagesTest, WithoutTheAircraftHoldersEachPageShowsOnlyItsFrame) {
  open("en", false);
  for (const MaintenancePageCase& c : kMaintenancePages) {
    SCOPED_TRACE(c.route);
    QObject* page = push(c.route);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "topBarTitle"), c.title);
    EXPECT_EQ(contentOf(page, c.content), nullptr);
    app->navigator().pop();
    ASSERT_TRUE(settle());
  }
}

TEST_F(MaintenancePagesTest, TitlesAndStateTextsInSpanish) {
  open("es");
  for (const MaintenancePageCase& c : kMaintenancePages) {
    SCOPED_TRACE(c.route);
    QObject* page = push(c.route);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(textOf(page, "topBarTitle"), QString::fromUtf8(c.spanishTitle));
    app->navigator().pop();
    ASSERT_TRUE(settle());
  }
  QObject* page = push("/registration");
  EXPECT_EQ(textOf(page, "pairingButton"), QString::fromUtf8("Iniciar registro"));
  page = push("/parameters");
  EXPECT_EQ(textOf(page, "emptyText"), QString::fromUtf8("No hay parámetros cargados"));
}

TEST_F(MaintenancePagesTest, ParameterTableShowsTheLoadedRowsAndEditsOneInPlace) {
  auto aircraft = std::make_shared<AnsweringAircraft>();
  aircraft->table.emplace("RATE", intRecord("RATE", 3, 5));
  aircraft->table.emplace("GAIN", intRecord("GAIN", 7, 7));
  activeAircraft.set(aircraft);
  open();
  QObject* page = push("/parameters");
  ASSERT_TRUE(spinUntil([&] { return visible(page, "parameterTable"); }));
  EXPECT_EQ(page->property("subtitle").toString(), "2 entries");
  QObject* list = findByName(page, "parameterList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), 2);
  EXPECT_TRUE(visible(page, "modifiedBadge"));
  EXPECT_FALSE(visible(page, "emptyState"));

  auto* editor = qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
  ASSERT_NE(editor, nullptr);
  editor->startEdit("RATE");
  ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
  EXPECT_EQ(textOf(page, "valueEditor"), "3");
  editor->editTextEdited("4", 1);
  editor->commit();
  ASSERT_TRUE(spinUntil([&] { return visible(page, "parameterToast"); }));
  ASSERT_EQ(aircraft->sets.size(), 1u);
  EXPECT_EQ(aircraft->sets[0].name, "RATE");
  EXPECT_EQ(editor->editingName(), "");
  clock.advance(ParameterEditorState::kToastDuration);
  EXPECT_FALSE(visible(page, "parameterToast"));
}

TEST_F(MaintenancePagesTest, RegistrationPageFollowsTheFlagAndTheStoredAircraft) {
  open();
  QObject* page = push("/registration");
  ASSERT_NE(contentOf(page, "registrationContent"), nullptr);
  EXPECT_EQ(textOf(page, "pairingButton"), "Start registration");
  ASSERT_TRUE(QMetaObject::invokeMethod(findByName(page, "pairingButton"), "clicked"));
  EXPECT_EQ(pairingStarts, 1);
  registrationActive.set(true);
  EXPECT_EQ(textOf(page, "pairingButton"), "Registration active");
  // While pairing runs, a turning ring stands in the icon's place before the text, drawn
  // in the text's own dark colour on the accent fill so that it reads.
  auto* button = qobject_cast<QQuickItem*>(findByName(page, "pairingButton"));
  auto* ring = qobject_cast<QQuickItem*>(findByName(button, "buttonBusy"));
  auto* label = qobject_cast<QQuickItem*>(findByName(button, "buttonText"));
  ASSERT_TRUE(ring && label && ring->isVisible());
  settle();
  const QRectF ringAt = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
  const QRectF labelAt = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
  EXPECT_NEAR(ringAt.right(), labelAt.left() - 8, 3);
  EXPECT_NEAR(ringAt.center().y(), labelAt.center().y(), 1);
  const QImage shot = window->window()->grabWindow();
  int dark = 0;
  for (int x = int(ringAt.left()); x <= int(ringAt.right()); ++x)
    for (int y = int(ringAt.top()); y <= int(ringAt.bottom()); ++y) dark += qGray(shot.pixel(x, y)) < 60 ? 1 : 0;
  EXPECT_GE(dark, 20) << "the ring does not read on the fill";

  RegisteredDrone drone;
  drone.nodeAddress = NodeAddress(0x00AB12CD);
  drones.put(drone.nodeAddress, drone);
  EXPECT_FALSE(visible(page, "emptyListText"));
  QObject* list = findByName(page, "droneList");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->property("visible").toBool());
  EXPECT_EQ(list->property("count").toInt(), 1);
  EXPECT_EQ(textOf(page, "droneAddressText"), "AB12CD");

  QObject* unregister = findByName(page, "unregisterButton");
  ASSERT_NE(unregister, nullptr);
  ASSERT_TRUE(QMetaObject::invokeMethod(unregister, "clicked"));
  ASSERT_TRUE(spinUntil([this] {
    clock.advance(Millis(0));
    return app->snackBar().text() == "Drone unregistered";
  }));
}

// Every text of the maintenance pages draws with the fonts of the machine, in each
// language: the parameter table (a row edited), its search box and its failed load, a
// registered aircraft's row, the flight-data log and the calibration pages. An icon is
// never a character that no font has.
TEST_F(MaintenancePagesTest, EveryTextOfTheMaintenancePagesDraws) {
  auto expectDrawn = [](QObject* page, const char* state) {
    SCOPED_TRACE(state);
    const QStringList missing = textsWithoutGlyphs(qobject_cast<QQuickItem*>(page));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
  };
  for (const char* languageCode : {"en", "es", "ar"}) {
    SCOPED_TRACE(languageCode);
    auto aircraft = std::make_shared<AnsweringAircraft>();
    aircraft->table.emplace("RATE", intRecord("RATE", 3, 5));
    activeAircraft.set(aircraft);
    open(languageCode);
    RegisteredDrone drone;
    drone.nodeAddress = NodeAddress(0x00AB12CD);
    drones.put(drone.nodeAddress, drone);

    QObject* page = push("/parameters");
    ASSERT_TRUE(spinUntil([&] { return visible(page, "parameterTable"); }));
    expectDrawn(page, "loaded");
    auto* editor = qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
    ASSERT_NE(editor, nullptr);
    editor->startEdit("RATE");
    ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
    expectDrawn(page, "editing");
    editor->cancelEdit();
    aircraft->failLoads = true;
    ASSERT_TRUE(QMetaObject::invokeMethod(findByName(page, "refreshButton"), "clicked"));
    ASSERT_TRUE(spinUntil([&] {
      clock.advance(Millis(0));
      return visible(page, "loadErrorState");
    }));
    expectDrawn(page, "failed");
    app->navigator().pop();
    ASSERT_TRUE(settle());

    for (const char* route : {"/registration", "/ulg", "/calibration"}) {
      page = push(route);
      ASSERT_NE(page, nullptr);
      expectDrawn(page, route);
      app->navigator().pop();
      ASSERT_TRUE(settle());
    }
    TearDown();
    drones.remove(drone.nodeAddress);
  }
}

// A registered aircraft's row keeps its dot, its address and its "Unregister" apart and
// inside the row in either direction of writing: in reading order from the row's start.
TEST_F(MaintenancePagesTest, TheRegistrationRowsPartsDoNotOverlapInEitherDirection) {
  for (const char* languageCode : {"en", "ar"}) {
    SCOPED_TRACE(languageCode);
    const bool rightToLeft = std::strcmp(languageCode, "ar") == 0;
    open(languageCode);
    RegisteredDrone drone;
    drone.nodeAddress = NodeAddress(0x00AB12CD);
    drones.put(drone.nodeAddress, drone);
    QObject* page = push("/registration");
    ASSERT_NE(page, nullptr);
    QQuickItem* parts[3] = {};
    const char* names[3] = {"droneDot", "droneAddressText", "unregisterButton"};
    for (int i = 0; i < 3; ++i) {
      parts[i] = qobject_cast<QQuickItem*>(findByName(page, names[i]));
      ASSERT_NE(parts[i], nullptr) << names[i];
    }
    window->window()->grabWindow();  // the rows laid out as drawn
    auto* row = qobject_cast<QQuickItem*>(findByName(page, "droneRow"));
    ASSERT_NE(row, nullptr);
    const QRectF rowRect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    QRectF rects[3];
    for (int i = 0; i < 3; ++i) {
      rects[i] = parts[i]->mapRectToScene(QRectF(0, 0, parts[i]->width(), parts[i]->height()));
      EXPECT_TRUE(rowRect.contains(rects[i])) << names[i];
      EXPECT_GT(rects[i].width(), 0) << names[i];
    }
    for (int i = 0; i + 1 < 3; ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_FALSE(rects[i].intersects(rects[i + 1]));
      if (rightToLeft) {
        EXPECT_GE(rects[i].left(), rects[i + 1].right());
      } else {
        EXPECT_LE(rects[i].right(), rects[i + 1].left());
      }
    }
    const QByteArray savePath = qgetenv("KELVANE_REGISTRATION_SCREENSHOT");
    if (rightToLeft && !savePath.isEmpty()) {
      EXPECT_TRUE(window->window()->grabWindow().save(QString::fromLocal8Bit(savePath)));
    }
    TearDown();
    drones.remove(drone.nodeAddress);
  }
}

TEST_F(MaintenancePagesTest, TransportLogRefusesASizeOutOfRangeInItsOwnSnackBar) {
  open();
  QObject* page = push("/ulg");
  ASSERT_NE(contentOf(page, "transportLogContent"), nullptr);
  EXPECT_EQ(textOf(page, "bufferSizeField"), "3");
  EXPECT_EQ(textOf(page, "usageSizeText"), "0.0 / 3 MiB");
  EXPECT_EQ(textOf(page, "entryCountText"), "0 messages recorded");
  EXPECT_FALSE(visible(page, "ulgSnackBar"));

  auto* ulg = qobject_cast<UlgPageState*>(page->property("ulg").value<QObject*>());
  ASSERT_NE(ulg, nullptr);
  ulg->setBufferSizeText("4097");
  ASSERT_TRUE(QMetaObject::invokeMethod(findByName(page, "applyButton"), "clicked"));
  ASSERT_TRUE(spinUntil([&] { return visible(page, "ulgSnackBar"); }));
  EXPECT_EQ(textOf(page, "ulgSnackBarText"), "Buffer size must be between 1 and 4096 MiB");
  ASSERT_TRUE(QMetaObject::invokeMethod(findByName(page, "ulgCopyButton"), "clicked"));
  EXPECT_FALSE(visible(page, "ulgSnackBar"));
}

TEST_F(MaintenancePagesTest, CalibrationLogShowsTheStatusTextsOnTheirNextNotification) {
  open();
  addStatusText("before");
  QObject* page = push("/calibration");
  ASSERT_NE(contentOf(page, "calibrationContent"), nullptr);
  EXPECT_EQ(logLines(page), QStringList{});
  addStatusText("gyro calibration started");
  ASSERT_TRUE(settle());
  EXPECT_EQ(logLines(page), (QStringList{"before", "gyro calibration started"}));
  // Three sensor and six gimbal buttons, each labelled by the state.
  QObject* sensors = findByName(page, "sensorButtons");
  ASSERT_NE(sensors, nullptr);
  int shown = 0;
  for (QQuickItem* child : qobject_cast<QQuickItem*>(sensors)->childItems()) shown += child->isVisible() && child->inherits("QQuickAbstractButton") ? 1 : 0;
  EXPECT_EQ(shown, 3);

  // The log fills the rest of the page down to the page's margin, in the station's window
  // and in a small one.
  auto* log = qobject_cast<QQuickItem*>(findByName(page, "calibrationLog"));
  ASSERT_NE(log, nullptr);
  for (QSize size : {QSize(1280, 800), QSize(800, 600)}) {
    window->window()->resize(size);
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<QQuickItem*>(page)->height() == size.height(); }));
    settle();
    QQuickItem* box = log->parentItem();
    EXPECT_NEAR(box->mapToScene(QPointF(0, box->height())).y(), size.height() - 16, 0.5) << size.width();
  }
}

// Each page declares its state as an element with the screens as its required input; the
// element makes and owns the state. The release drops every state made while the
// elements (which the pages hold by id) stay, and an element completed afterwards makes
// nothing.
TEST_F(MaintenancePagesTest, EachPageStateElementHoldsItsStateUntilTheRelease) {
  open();
  struct ElementCase {
    const char* element;
    const char* state;
  };
  const ElementCase kElements[] = {
      {"ParameterEditorPageState", "editor"},
      {"CalibrationPageState", "calibration"},
      {"RegistrationPageHolder", "registration"},
      {"UlgPageHolder", "ulg"},
  };
  auto declare = [this](const char* element) {
    QQmlComponent declared(&app->engine());
    declared.setData(
        QStringLiteral("import Kelvane.Station\nimport Kelvane.MaintenanceState\n%1 { screens: Station.maintenance }")
            .arg(element)
            .toUtf8(),
        QUrl());
    std::unique_ptr<QObject> made(declared.create());
    EXPECT_NE(made, nullptr) << declared.errorString().toStdString();
    return made;
  };
  std::vector<std::unique_ptr<QObject>> elements;
  std::vector<QPointer<QObject>> states;
  for (const ElementCase& c : kElements) {
    SCOPED_TRACE(c.element);
    elements.push_back(declare(c.element));
    ASSERT_NE(elements.back(), nullptr);
    states.emplace_back(elements.back()->property(c.state).value<QObject*>());
    ASSERT_FALSE(states.back().isNull());
    EXPECT_EQ(states.back()->parent(), elements.back().get());

    QQmlComponent bare(&app->engine());
    bare.setData(QStringLiteral("import Kelvane.MaintenanceState\n%1 {}").arg(c.element).toUtf8(), QUrl());
    std::unique_ptr<QObject> refused(bare.create());
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(bare.errorString().contains("screens")) << bare.errorString().toStdString();
  }
  // An element gone before the release takes its state with it.
  QPointer<QObject> early = declare("UlgPageHolder")->property("ulg").value<QObject*>();
  EXPECT_TRUE(early.isNull());

  app->maintenanceScreens().release();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(kElements[i].element);
    EXPECT_TRUE(states[i].isNull());
    EXPECT_EQ(elements[i]->property(kElements[i].state).value<QObject*>(), nullptr);
    std::unique_ptr<QObject> late = declare(kElements[i].element);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->property(kElements[i].state).value<QObject*>(), nullptr);
  }
}

TEST_F(MaintenancePagesTest, ExitReleasesThePagesStateBeforeTheServicesAreDisposed) {
  open();
  for (const char* route : {"/parameters", "/calibration", "/registration", "/ulg"}) (void)push(route);
  QObject* page = top();
  ASSERT_NE(contentOf(page, "transportLogContent"), nullptr);
  QPointer<QObject> ulgState = page->property("ulg").value<QObject*>();
  ASSERT_FALSE(ulgState.isNull());

  EXPECT_FALSE(app->shell().requestExit());
  ASSERT_TRUE(spinUntil([this] { return disposals == 1; }));
  EXPECT_TRUE(ulgState.isNull());
  EXPECT_EQ(contentOf(page, "transportLogContent"), nullptr);
  EXPECT_FALSE(app->maintenanceScreens().live());
  // Holders and their notifications after the release reach no page.
  registrationActive.set(true);
  addStatusText("late");
  clock.advance(Millis(2000));
}

// The real station: after its start-up it owns the aircraft and pairing state the pages
// read; the exit sequence releases the pages' state, then that state,
// then disposes the services, and the window's pages keep no dangling state.
TEST(MaintenancePagesOverTheServiceManager, ThePagesReadTheShellsStateUntilTheExitReleasesIt) {
  QmlWarningTrap trap;
  QTemporaryDir folder;
  StationOptions options;
  options.services.appSupportFolder = folder.path();
  options.services.gamepadChannelFactory = [] { return std::unique_ptr<GamepadChannel>(); };
  Station services(options);
  StateContainer& container = services.container();
  int quits = 0;
  {
    StationShellOptions shellOptions{[] { return QStringList{"en"}; }, [&quits] { ++quits; }};
    StationShell shell(services, container, shellOptions);
    SpunTask<Status> started = spinTask(shell.start(), 20000);
    ASSERT_TRUE(started.finished);
    ASSERT_TRUE(started.value->ok()) << started.value->error()->format();
    const MaintenanceSources sources = services.maintenanceSources();
    EXPECT_NE(sources.activeAircraft, nullptr);
    EXPECT_NE(sources.totalStatusText, nullptr);
    EXPECT_NE(sources.pairing, nullptr);

    MainApplication* app = shell.mainApplication();
    ASSERT_NE(app, nullptr);
    trap.watch(app->engine());
    QObject* stack = findByName(app->window(), "pageStack");
    ASSERT_NE(stack, nullptr);
    auto top = [stack] { return stack->property("currentItem").value<QQuickItem*>(); };
    auto settle = [&] { return spinUntil([&] { return !stack->property("busy").toBool() && top() != nullptr; }); };
    // The parameter editor is served whether developer mode is on or off.
    app->navigator().push(QStringLiteral("/parameters"));
    ASSERT_TRUE(settle());
    QObject* page = top();
    ASSERT_EQ(page->objectName(), "parametersPage");
    ASSERT_TRUE(spinUntil([&] {
      QObject* empty = findByName(page, "emptyText");
      return empty && empty->property("visible").toBool();
    }));
    EXPECT_EQ(findByName(page, "emptyText")->property("text").toString(), "No parameters loaded");

    EXPECT_FALSE(shell.requestExit());
    ASSERT_TRUE(spinUntil([&] { return quits == 1; }, 20000));
    EXPECT_EQ(page->property("editor").value<QObject*>(), nullptr);
    EXPECT_EQ(services.maintenanceSources().pairing, nullptr);
  }
}

// The pages' controls as the pilot sees them, in English, Spanish and Arabic: the
// calibration buttons keep their labels clear of their rounded edges; the flight-data log
// page's size field has its caption; its Clear dialog dims the page behind it and keeps
// its texts and buttons inside its box, readable.
TEST_F(MaintenancePagesTest, CalibrationButtonsSizeFieldAndClearDialogReadInEveryLanguage) {
  for (const char* code : {"en", "es", "ar"}) {
    SCOPED_TRACE(code);
    open(code);
    QQuickWindow* win = app->window();
    QObject* page = push("/calibration");
    QTest::qWait(30);
    QObject* sensors = findByName(page, "sensorButtons");
    ASSERT_NE(sensors, nullptr);
    QImage picture = grabbed(win);
    int buttons = 0;
    for (QQuickItem* button : qobject_cast<QQuickItem*>(sensors)->childItems()) {
      if (!button->inherits("QQuickAbstractButton") || !button->isVisible()) continue;
      ++buttons;
      auto* label = qobject_cast<QQuickItem*>(findByName(button, "buttonText"));
      ASSERT_NE(label, nullptr);
      SCOPED_TRACE(label->property("text").toString().toStdString());
      EXPECT_GT(luminanceSpread(picture, pictureRect(button, picture)), 90);
      // Room around the drawn text on each side; a rounded corner shows the page behind it.
      const double painted = label->property("contentWidth").toDouble();
      EXPECT_GE((button->width() - painted) / 2, 12.0);
      const QPoint corner = button->mapToScene(QPointF(1, 1)).toPoint();
      const QPoint inside = button->mapToScene(QPointF(button->width() / 2, 3)).toPoint();
      EXPECT_LT(luminanceOf(picture.pixelColor(corner)) + 10, luminanceOf(picture.pixelColor(inside)));
    }
    EXPECT_EQ(buttons, 3);
    app->navigator().pop();
    ASSERT_TRUE(settle());

    page = push("/ulg");
    QTest::qWait(30);
    EXPECT_TRUE(visible(page, "bufferSizeLabel"));
    EXPECT_EQ(textOf(page, "bufferSizeLabel"), QCoreApplication::translate("UlgScreen", "Buffer size (MiB)"));
    auto* clear = qobject_cast<QQuickItem*>(findByName(page, "clearButton"));
    ASSERT_NE(clear, nullptr);
    const QImage before = grabbed(win);
    QTest::mouseClick(win, Qt::LeftButton, {}, clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
    QObject* dialog = findByName(page, "clearDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }));
    QTest::qWait(30);
    picture = grabbed(win);
    auto* box = qobject_cast<QQuickItem*>(dialog->property("background").value<QObject*>());
    ASSERT_NE(box, nullptr);
    const QRect boxAt = pictureRect(box, picture);
    // The page behind is dimmed: the top bar's title is darker than before.
    auto* title = qobject_cast<QQuickItem*>(findByName(page, "topBarTitle"));
    ASSERT_NE(title, nullptr);
    const QRect titleAt = pictureRect(title, picture);
    EXPECT_LT(luminanceSpread(picture, titleAt), luminanceSpread(before, titleAt) * 0.75);
    for (const char* name : {"dialogTitle", "clearDialogText", "clearCancelButton", "clearConfirmButton"}) {
      SCOPED_TRACE(name);
      auto* part = qobject_cast<QQuickItem*>(findByName(win->contentItem(), name));
      ASSERT_NE(part, nullptr);
      const QRect at = pictureRect(part, picture);
      EXPECT_GT(luminanceSpread(picture, at), 90);
      // What the part draws: its rectangle less its own padding.
      const QRect drawn = at.adjusted(part->property("leftPadding").toInt(), part->property("topPadding").toInt(),
                                      -part->property("rightPadding").toInt(), -part->property("bottomPadding").toInt());
      EXPECT_TRUE(boxAt.adjusted(12, 12, -12, -12).contains(drawn)) << "against the dialog's edge";
    }
    QTest::keyClick(win, Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !dialog->property("visible").toBool(); }));
    TearDown();
  }
}

// One snack bar at a time, as the pilot sees the window in every language: a failed
// export shows the page's "Export failed: ..." alone, never under or over the
// application's report of the same failure, whichever comes first; the parameter page's
// toast takes the place of a report shown. Counted in the picture: the red of the
// application's bar and the red of the page's bar.
TEST_F(MaintenancePagesTest, OneSnackBarAtATimeInEveryLanguage) {
  auto aircraft = std::make_shared<AnsweringAircraft>();
  aircraft->table.emplace("RATE", intRecord("RATE", 3, 5));
  activeAircraft.set(aircraft);
  // The share of the bar's rectangle drawn in its colour: about 1 when it is shown on
  // top, 0 when it is hidden or covered by the other bar.
  auto drawnShare = [](const QImage& picture, QQuickItem* bar, QRgb colour) {
    const QRect r = pictureRect(bar, picture).intersected(picture.rect());
    if (r.isEmpty()) return 0.0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if ((picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return double(n) / double(r.width() * r.height());
  };
  constexpr QRgb kPageErrorRed = 0xFFC62828;
  for (const char* code : {"en", "es", "ar"}) {
    SCOPED_TRACE(code);
    open(code);
    QQuickWindow* win = app->window();
    auto* appBar = qobject_cast<QQuickItem*>(findByName(win->contentItem(), "snackBarBox"));
    ASSERT_NE(appBar, nullptr);
    QObject* page = push("/ulg");
    auto* pageBar = qobject_cast<QQuickItem*>(findByName(page, "ulgSnackBar"));
    ASSERT_NE(pageBar, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(findByName(page, "exportButton"), "clicked"));
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(0));
      ASSERT_TRUE(settle());
    }
    EXPECT_TRUE(visible(page, "ulgSnackBar"));
    EXPECT_TRUE(textOf(page, "ulgSnackBarText").startsWith(QCoreApplication::translate("UlgScreen", "Export failed: ")))
        << textOf(page, "ulgSnackBarText").toStdString();
    EXPECT_FALSE(app->snackBar().shown()) << app->snackBar().text().toStdString();
    QImage picture = grabbed(win);
    EXPECT_GT(drawnShare(picture, pageBar, kPageErrorRed), 0.5);
    EXPECT_EQ(drawnShare(picture, appBar, UserReportListener::kErrorColor), 0.0)
        << "the application's bar is drawn as well";

    // A report after it takes its place.
    container->reporter().reportUserErrorStr(QStringLiteral("Later report"));
    clock.advance(Millis(0));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(app->snackBar().shown());
    EXPECT_FALSE(visible(page, "ulgSnackBar"));
    picture = grabbed(win);
    EXPECT_EQ(drawnShare(picture, pageBar, kPageErrorRed), 0.0) << "the page's bar is drawn under the report";
    EXPECT_GT(drawnShare(picture, appBar, UserReportListener::kErrorColor), 0.5);
    app->navigator().pop();
    ASSERT_TRUE(settle());

    // The parameter page's toast, shown while a report is up, is the only bar.
    page = push("/parameters");
    ASSERT_TRUE(spinUntil([&] { return visible(page, "parameterTable"); }));
    container->reporter().reportUserErrorStr(QStringLiteral("A report"));
    clock.advance(Millis(0));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(app->snackBar().shown());
    auto* editor = qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
    ASSERT_NE(editor, nullptr);
    editor->startEdit("RATE");
    ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
    editor->editTextEdited("4", 1);
    editor->commit();
    ASSERT_TRUE(spinUntil([&] { return visible(page, "parameterToast"); }));
    EXPECT_FALSE(app->snackBar().shown());
    ASSERT_TRUE(settle());
    picture = grabbed(win);
    EXPECT_EQ(drawnShare(picture, appBar, UserReportListener::kErrorColor), 0.0)
        << "the report is drawn beside the toast";
    TearDown();
  }
}

}  // namespace
