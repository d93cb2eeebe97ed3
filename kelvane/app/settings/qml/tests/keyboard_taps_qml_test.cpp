// Taps on a page's controls while the pilot types into one of its fields, with the
// on-screen keyboard up (it is on by default), on the rendered window in English, Spanish
// and Arabic: a control scrolled into view above the keyboard flips on the one tap, and
// the field keeps the keyboard. A QML warning anywhere fails the test.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "kelvane/app/settings/qml/tests/settings_window_fixture.h"
#include "kelvane/app/shell/onscreen_keyboard.h"
#include "testkit/http/event_loop_wait.h"

namespace {

// Waits in real time, bounded, for the keyboard's panel and the page's layout to settle.
bool waitFor(const std::function<bool()>& done, int maxMs = 5000) {
  for (int waited = 0; !done() && waited < maxMs; waited += 10) QTest::qWait(10);
  return done();
}

class TapsOverTheKeyboard : public SettingsWindowFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(onscreenKeyboardInputMethodChosen()) << "the keyboard's input method is not installed";
    AppConfig config = AppConfig::defaults();
    config.languageCode = GetParam();
    config.networkInterfaceIp = "127.0.0.1";
    config.developerModeEnabled = true;  // the configuration editor is a developer's page
    ASSERT_NO_FATAL_FAILURE(openWindow(config, "127.0.0.1"));
  }
  QQuickItem* item(QObject* page, const char* name) const {
    auto* found = qobject_cast<QQuickItem*>(findByName(page, name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  bool keyboardShown() const {
    auto* panel = qobject_cast<QQuickItem*>(findByName(window->window(), "onscreenKeyboard"));
    return panel && panel->isVisible() && panel->height() > 0;
  }
  // A press and a release at the item's centre, where the pilot's finger would be.
  void tap(QQuickItem* on) {
    const QPoint at = on->mapToScene(QPointF(on->width() / 2, on->height() / 2)).toPoint();
    QTest::mousePress(window->window(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QTest::mouseRelease(window->window(), Qt::LeftButton, {}, at, 20);
    QCoreApplication::processEvents();
  }
};

TEST_P(TapsOverTheKeyboard, AControlUnderAFieldBeingTypedInFlipsOnOneTap) {
  struct Case {
    const char* route;
    const char* field;
    const char* control;
  };
  const Case cases[] = {
      {"/flight-rules", "warningDistanceField", "enableGeofenceBox"},
      {"/config", "manetField", "debugLogsBox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.control);
    QObject* page = window->push(c.route);
    ASSERT_NE(page, nullptr);
    clock.advance(Millis(0));  // the configuration editor's first interface listing
    QQuickItem* field = item(page, c.field);
    QQuickItem* control = item(page, c.control);
    auto* flick = item(page, "pageFlickable");
    ASSERT_TRUE(field && control && flick);
    tap(field);
    ASSERT_TRUE(waitFor([&] { return keyboardShown(); }));
    // The control is scrolled into view above the keyboard, as the pilot would drag it.
    const qreal controlBottom = control->mapToItem(flick, QPointF(0, control->height())).y();
    if (controlBottom > flick->height())
      flick->setProperty("contentY", flick->property("contentY").toReal() + controlBottom - flick->height() + 8);
    QCoreApplication::processEvents();
    const bool before = control->property("checked").toBool();
    tap(control);
    (void)waitFor([&] { return control->property("checked").toBool() != before; }, 500);
    EXPECT_NE(control->property("checked").toBool(), before);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_TRUE(keyboardShown());
    window->app().navigator().pop();
    window->settle();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TapsOverTheKeyboard, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
