// The on-screen keyboard over the main flight screen, in a process that runs the
// keyboard's input method as the station does: while a fence's name is typed the screen
// keeps the whole window (its layers stay where they are, the keyboard covers the lower
// part), and only the panel with the field being typed into moves, where the keyboard
// would cover the field, so that the field shows above the keyboard. In English and in
// Arabic, in the window of the station and in a low one. Any QML warning fails the test.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/shell/onscreen_keyboard.h"
#include "kelvane/manual_controls/keyboard_control_service.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"

using namespace smtest;

namespace {

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

struct Case {
  const char* language;
  QSize window;
};

class FlightKeyboard : public ::testing::TestWithParam<Case> {
 protected:
  FlightKeyboard() : fs(options()) {}
  static FlightStationOptions options() {
    FlightStationOptions o = FlightStationOptions::withoutAircraft();
    o.languageCode = QString::fromLatin1(GetParam().language);
    o.windowSize = GetParam().window;
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(onscreenKeyboardInputMethodChosen()) << "the keyboard's input method is not installed";
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    ControlsMappingNotifier& mapping = fs.station->container().controlsMappingNotifierProvider().notifier();
    ControlsMapping on = mapping.state();
    on.onscreenKeyboardEnabled = true;
    ASSERT_TRUE(spinTask(mapping.updateMapping(on)));
    fs.window->window()->requestActivate();
  }
  QQuickWindow* window() const { return fs.window->window(); }
  QQuickItem* keyboard() const { return qobject_cast<QQuickItem*>(findByName(window(), "onscreenKeyboard")); }
  void settle() { spinUntil([] { return false; }, 60); }
  void tap(QQuickItem* item) {
    QTest::mouseClick(window(), Qt::LeftButton, {}, sceneRect(item).center().toPoint());
    settle();
  }

  FlightStation fs;
};

TEST_P(FlightKeyboard, TypingAFenceNameKeepsTheScreenWholeAndShowsTheFieldAboveTheKeyboard) {
  fs.flight().swapViews();  // the map is the main view
  settle();
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();
  QQuickItem* add = fs.item("geoFenceAdd");
  ASSERT_NE(add, nullptr);
  tap(add);
  QQuickItem* field = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (field = fs.item("geoFenceNameField")) != nullptr && field->isVisible(); }));
  settle();
  // Where the layers are before the keyboard rises.
  const char* layers[] = {"droneScreen", "telemetryBoxSlot", "cameraButtonsSlot", "flightButtonsSlot", "inset",
                          "headingStripSlot"};
  std::vector<QRectF> before;
  for (const char* name : layers) {
    ASSERT_NE(fs.item(name), nullptr) << name;
    before.push_back(sceneRect(fs.item(name)));
  }
  const QRectF panelBefore = sceneRect(fs.item("geoFencePanel"));

  tap(field);
  ASSERT_TRUE(field->hasActiveFocus());
  ASSERT_TRUE(spinUntil([&] { return keyboard() && keyboard()->isVisible() && keyboard()->height() > 100; }, 5000));
  const double keyboardTop = sceneRect(keyboard()).top();
  // The field moves into view (the panel carries it), bounded in time.
  (void)spinUntil([&] { return sceneRect(field).bottom() <= keyboardTop; }, 1000);
  settle();
  EXPECT_LE(sceneRect(field).bottom(), keyboardTop) << "the field is under the keyboard";
  EXPECT_GE(sceneRect(field).top(), 0);
  for (size_t i = 0; i < std::size(layers); ++i) EXPECT_EQ(sceneRect(fs.item(layers[i])), before[i]) << layers[i];
  // The panel moves only where the keyboard would cover the field, and only as far.
  const QRectF panel = sceneRect(fs.item("geoFencePanel"));
  EXPECT_DOUBLE_EQ(panel.x(), panelBefore.x());
  if (panelBefore.top() + (sceneRect(field).bottom() - panel.top()) <= keyboardTop) {
    EXPECT_DOUBLE_EQ(panel.top(), panelBefore.top());
  } else {
    EXPECT_LT(panel.top(), panelBefore.top());
    EXPECT_GE(sceneRect(field).bottom(), keyboardTop - 24);
  }
  const QByteArray savePath = qgetenv("KELVANE_FLIGHT_KEYBOARD_SCREENSHOT");
  if (!savePath.isEmpty()) {
    EXPECT_TRUE(fs.grab().save(QString::fromLocal8Bit(savePath) + "-" + GetParam().language +
                               QString::number(GetParam().window.height()) + ".png"));
  }

  // Typed into, the name follows; once the field lets the focus go, the keyboard goes
  // and the panel is back in its place.
  QTest::keyClick(window(), Qt::Key_X);
  settle();
  field->setFocus(false);
  ASSERT_TRUE(spinUntil([&] { return !keyboard()->isVisible(); }, 5000));
  settle();
  EXPECT_EQ(sceneRect(fs.item("geoFencePanel")), panelBefore);
}

// Once the pilot has typed a fence's name, a tap on the map (which places the fence's
// first point) gives the keys back to manual flight and lets the keyboard go; a tap on
// the field itself keeps them in the field.
TEST_P(FlightKeyboard, ATapOnTheMapAfterTypingAFenceNameGivesTheKeysBackToFlight) {
  fs.flight().swapViews();  // the map is the main view
  settle();
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();
  ASSERT_NE(fs.item("geoFenceAdd"), nullptr);
  tap(fs.item("geoFenceAdd"));
  QQuickItem* field = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (field = fs.item("geoFenceNameField")) != nullptr && field->isVisible(); }));
  settle();
  tap(field);
  ASSERT_TRUE(field->hasActiveFocus());
  ASSERT_TRUE(spinUntil([&] { return keyboard() && keyboard()->isVisible() && keyboard()->height() > 100; }, 5000));
  QTest::keyClick(window(), Qt::Key_W);
  tap(field);
  EXPECT_TRUE(field->hasActiveFocus()) << "a tap on the field let its keys go";
  const KeyboardControlService& keys = fs.station->services().keyboardControlService();
  EXPECT_TRUE(keys.heldKeys().empty());

  // A point of the map above the keyboard, clear of the panel and the heading strip.
  const QRectF panel = sceneRect(fs.item("geoFencePanel"));
  const QPoint onMap(int(window()->width() * 0.4), int(std::min(panel.bottom(), sceneRect(keyboard()).top()) - 40));
  ASSERT_FALSE(panel.contains(onMap));
  ASSERT_FALSE(sceneRect(fs.item("headingStripSlot")).contains(onMap));
  QTest::mouseClick(window(), Qt::LeftButton, {}, onMap);
  settle();
  EXPECT_FALSE(field->hasActiveFocus());
  EXPECT_EQ(window()->activeFocusItem(), fs.screen);
  // The map holds a tap for the double-click time on the station's clock.
  EXPECT_TRUE(fs.advanceUntil([&] { return fs.item("geoFencePoint0") != nullptr; })) << "the tap did not reach the map";
  EXPECT_TRUE(spinUntil([&] { return !keyboard()->isVisible(); }, 5000));
  QTest::keyPress(window(), Qt::Key_W, Qt::NoModifier);
  EXPECT_EQ(keys.heldKeys(), std::vector<int64_t>{'w'});
  QTest::keyRelease(window(), Qt::Key_W, Qt::NoModifier);
}

INSTANTIATE_TEST_SUITE_P(Windows, FlightKeyboard,
                         ::testing::Values(Case{"en", {1280, 800}}, Case{"ar", {1280, 800}}, Case{"en", {1280, 560}},
                                           Case{"ar", {1280, 560}}),
                         [](const auto& info) {
                           return std::string(info.param.language) + "_" + std::to_string(info.param.window.height());
                         });

}  // namespace
