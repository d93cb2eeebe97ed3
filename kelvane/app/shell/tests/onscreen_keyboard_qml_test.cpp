// The on-screen keyboard in a process that chose its input method before the application
// was made, as the station's main does: with the switch on, a focused field raises the
// panel in the station's language (a number layout for number fields) and presses on
// its rendered keys type into the field; with the switch off it never shows, and it
// follows the switch while a field stays focused. A QML warning anywhere fails the test.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <vector>

#include "testkit/src/fake_clock.h"
#include "testkit/station/drawn_texts.h"
#include "testkit/station/loaded_window.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"
#include "kelvane/app/shell/onscreen_keyboard.h"
#include "testkit/station/temp_settings.h"

namespace {

// Waits in real time, bounded, for the panel's layout and its items to settle.
bool waitFor(const std::function<bool()>& done, int maxMs = 5000) {
  for (int waited = 0; !done() && waited < maxMs; waited += 10) QTest::qWait(10);
  return done();
}

void collectKeys(QQuickItem* item, std::vector<QQuickItem*>& out) {
  for (QQuickItem* child : item->childItems()) {
    // The keyboard's keys carry the key code and the text they show.
    if (child->isVisible() && child->width() > 0 && child->property("key").isValid() &&
        child->property("displayText").isValid())
      out.push_back(child);
    collectKeys(child, out);
  }
}

class OnscreenKeyboardTest : public ::testing::Test {
 protected:
  void open(bool keyboardOn, const char* languageCode = "en") {
    ASSERT_TRUE(onscreenKeyboardInputMethodChosen()) << "the keyboard's input method is not installed";
    AppConfig config = AppConfig::defaults();
    config.developerModeEnabled = true;
    config.networkInterfaceIp = "10.9.9.9";
    config.languageCode = languageCode;
    settings = std::make_unique<TempSettings>(clock, config);
    settings->seed.controlsMapping.onscreenKeyboardEnabled = keyboardOn;
    container = std::make_unique<StateContainer>(clock);
    container->installSettings(settings->seed);
    language = std::make_unique<LocaleProvider>(container->appConfigNotifierProvider());
    window = std::make_unique<LoadedWindow>(containerWindowInputs(*container, *language, clock));
    ASSERT_TRUE(window->loaded().ok()) << window->loaded().error()->format();
    window->window()->requestActivate();
  }
  void TearDown() override {
    window.reset();
    language.reset();
    container.reset();
    settings.reset();
  }

  QQuickItem* panel() const {
    return qobject_cast<QQuickItem*>(findByName(window->window(), "onscreenKeyboard"));
  }
  bool panelShown() const { return panel() && panel()->isVisible(); }
  QQuickItem* focus(QObject* page, const char* field) {
    auto* item = qobject_cast<QQuickItem*>(findByName(page, field));
    EXPECT_NE(item, nullptr) << field;
    if (!item) return nullptr;
    item->forceActiveFocus();
    QCoreApplication::processEvents();
    return item;
  }
  std::vector<QQuickItem*> keys() const {
    std::vector<QQuickItem*> out;
    if (panel()) collectKeys(panel(), out);
    return out;
  }
  QQuickItem* keyShowing(const QString& shown) const {
    for (QQuickItem* k : keys())
      if (k->property("displayText").toString().compare(shown, Qt::CaseInsensitive) == 0) return k;
    return nullptr;
  }
  // A press and a release on the rendered key, where the pilot's finger would be.
  void tap(const QString& shown) {
    QQuickItem* key = nullptr;
    ASSERT_TRUE(waitFor([&] { return (key = keyShowing(shown)) != nullptr; })) << shown.toStdString();
    const QPoint at = key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint();
    QTest::mousePress(window->window(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window->window(), Qt::LeftButton, {}, at, 20);
    QCoreApplication::processEvents();
  }
  // What the field shows: its text and the word being composed.
  static QString shownIn(QQuickItem* field) {
    return field->property("text").toString() + field->property("preeditText").toString();
  }

  FakeClock clock;
  std::unique_ptr<TempSettings> settings;
  std::unique_ptr<StateContainer> container;
  std::unique_ptr<LocaleProvider> language;
  std::unique_ptr<LoadedWindow> window;
};

TEST_F(OnscreenKeyboardTest, AFocusedTextFieldRaisesTheKeyboardAndItsKeysTypeIntoIt) {
  open(true);
  QObject* page = window->push("/config");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(panelShown());
  QQuickItem* field = focus(page, "manetField");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitFor([&] { return panelShown(); }));
  const QString before = shownIn(field);
  tap("q");
  tap("w");
  EXPECT_EQ(shownIn(field).toLower(), (before + "qw").toLower());
}

// Making the panel is a large part of a start: the window makes it only when a focused
// field first needs it, and never while the switch is off.
TEST_F(OnscreenKeyboardTest, ThePanelIsMadeOnlyWhenAFocusedFieldFirstNeedsIt) {
  open(false);
  QObject* page = window->push("/config");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(focus(page, "manetField"), nullptr);
  for (int i = 0; i < 20; ++i) QTest::qWait(10);
  EXPECT_EQ(panel(), nullptr) << "switch off";
  TearDown();

  open(true);
  EXPECT_EQ(panel(), nullptr) << "at start";
  page = window->push("/config");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(panel(), nullptr) << "a page without a focused field";
  ASSERT_NE(focus(page, "manetField"), nullptr);
  EXPECT_TRUE(waitFor([&] { return panelShown(); }));
}

TEST_F(OnscreenKeyboardTest, ANumberFieldGetsTheNumberLayout) {
  open(true);
  QObject* page = window->push("/controls");
  ASSERT_NE(page, nullptr);
  QQuickItem* field = focus(page, "sensitivityField");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitFor([&] { return panelShown() && keyShowing("7"); }));
  EXPECT_EQ(keyShowing("q"), nullptr);
  tap("7");
  tap("5");
  EXPECT_EQ(field->property("text").toString(), "1.075");
}

// The flight rules fields take a positive decimal number: the digit keypad with its
// decimal point, and no sign, brackets or operators.
TEST_F(OnscreenKeyboardTest, TheFlightRulesFieldsGetTheDecimalKeypadWithoutASign) {
  open(true);
  QObject* page = window->push("/flight-rules");
  ASSERT_NE(page, nullptr);
  for (const char* name : {"safetyGapField", "defaultWaitField", "warningDistanceField"}) {
    SCOPED_TRACE(name);
    QQuickItem* field = focus(page, name);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitFor([&] { return panelShown() && keyShowing("7"); }));
    QStringList shown;
    for (QQuickItem* k : keys()) shown << k->property("displayText").toString();
    for (const char* formula : {"(", ")", "+", "-", "\u2212", "\u00D7", "\u00F7", "^", "\u221A", "%", "q"}) {
      EXPECT_FALSE(shown.contains(QString::fromUtf8(formula))) << formula << " in " << shown.join(' ').toStdString();
    }
    EXPECT_TRUE(shown.contains(".")) << shown.join(' ').toStdString();
  }
  QQuickItem* field = focus(page, "defaultWaitField");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", QString());
  tap("1");
  tap(".");
  tap("5");
  EXPECT_EQ(field->property("text").toString(), "1.5");
}

// The fields of signed decimal numbers (the parameter editor's, a sensitivity) take the
// station's keypad in every language: Latin digits, the sign and the point, and none of
// the formula keypad's operators and brackets.
TEST_F(OnscreenKeyboardTest, SignedNumberFieldsGetTheKeypadWithSignAndPoint) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    open(true, language);
    QObject* page = window->push("/controls");
    ASSERT_NE(page, nullptr);
    QQuickItem* field = focus(page, "sensitivityField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitFor([&] { return panelShown() && keyShowing("7") && keyShowing("-"); }));
    QStringList shown;
    for (QQuickItem* k : keys()) shown << k->property("displayText").toString();
    for (const char* formula : {"(", ")", "+", "\u00D7", "\u00F7", "^", "\u221A", "%", "*", "/", "q"}) {
      EXPECT_FALSE(shown.contains(QString::fromUtf8(formula))) << formula << " in " << shown.join(' ').toStdString();
    }
    EXPECT_TRUE(shown.contains(".")) << shown.join(' ').toStdString();
    TearDown();
  }
}

TEST_F(OnscreenKeyboardTest, TheLayoutFollowsTheStationsLanguage) {
  struct Case {
    const char* language;
    const char* letter;  // a key of that language's layout only
  };
  const Case cases[] = {{"ar", "ض"}, {"es", "ñ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    open(true, c.language);
    QObject* page = window->push("/config");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(focus(page, "manetField"), nullptr);
    ASSERT_TRUE(waitFor([&] { return panelShown() && keyShowing(QString::fromUtf8(c.letter)); }));
    TearDown();
  }
}

// Every key of the keyboard's letter and number layouts, in each of the station's
// languages, draws in the keyboard's own face: no key shows the missing-glyph box.
TEST_F(OnscreenKeyboardTest, EveryKeyOfEachLanguagesLayoutsDraws) {
  struct Case {
    const char* language;
    const char* letter;  // a key of that language's letter layout
  };
  const Case cases[] = {{"ar", "د"}, {"en", "q"}, {"es", "ñ"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    open(true, c.language);
    QObject* page = window->push("/config");
    ASSERT_NE(page, nullptr);
    for (const char* field : {"manetField", "telemetryListenPortField"}) {
      SCOPED_TRACE(field);
      ASSERT_NE(focus(page, field), nullptr);
      const bool letters = std::string(field) == "manetField";
      ASSERT_TRUE(waitFor([&] {
        return panelShown() && (letters ? keyShowing(QString::fromUtf8(c.letter)) : keyShowing("7")) != nullptr;
      }));
      QTest::qWait(50);  // the layout's keys settle
      const QStringList missing = textsWithoutGlyphs(panel());
      EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
    }
    TearDown();
  }
}

TEST_F(OnscreenKeyboardTest, WithTheSwitchOffItNeverShowsAndItFollowsTheSwitch) {
  open(false);
  QObject* page = window->push("/config");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(focus(page, "manetField"), nullptr);
  for (int i = 0; i < 20; ++i) QTest::qWait(10);
  EXPECT_FALSE(panelShown());

  ControlsMapping on = container->controlsMappingNotifierProvider().value();
  on.onscreenKeyboardEnabled = true;
  auto storing = container->controlsMappingNotifierProvider().notifier().updateMapping(on);
  EXPECT_TRUE(waitFor([&] { return panelShown(); }));
  ControlsMapping off = on;
  off.onscreenKeyboardEnabled = false;
  auto storingOff = container->controlsMappingNotifierProvider().notifier().updateMapping(off);
  EXPECT_TRUE(waitFor([&] { return !panelShown(); }));
  clock.advance(Millis(0));
}

// A tap on a number field low on each page, with the keyboard switch on: the keyboard
// rises, the page scrolls the field into view above it (and below the top bar), the
// cursor sits where the finger was (at the field's text end or start), and a key typed
// on the keyboard goes there.
TEST_F(OnscreenKeyboardTest, ATappedFieldShowsAboveTheKeyboardWithTheCursorWhereTapped) {
  struct Case {
    const char* route;
    const char* field;
    bool atStart;  // the tap at the field's start, else at its end
  };
  const Case cases[] = {
      {"/controls", "axisField_axisCameraPan", false}, {"/controls", "axisField_axisCameraTilt", true},
      {"/controls", "axisField_axisPitch", false},     {"/controls", "sensitivityField", false},
      {"/config", "videoGatePortField", false},        {"/flight-rules", "warningDistanceField", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.field);
    open(true);
    QObject* page = window->push(c.route);
    ASSERT_NE(page, nullptr);
    auto* field = qobject_cast<QQuickItem*>(findByName(page, c.field));
    ASSERT_NE(field, nullptr);
    const QString before = field->property("text").toString();
    const qreal x = c.atStart ? 2 : field->width() - 2;
    QPoint at = field->mapToScene(QPointF(x, field->height() / 2)).toPoint();
    // A field below the window's bottom is first scrolled to, as the pilot would.
    if (at.y() >= window->window()->height()) {
      auto* flick = qobject_cast<QQuickItem*>(findByName(page, "pageFlickable"));
      ASSERT_NE(flick, nullptr);
      flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
      QCoreApplication::processEvents();
      at = field->mapToScene(QPointF(x, field->height() / 2)).toPoint();
    }
    QTest::mousePress(window->window(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(window->window(), Qt::LeftButton, {}, at, 20);
    ASSERT_TRUE(waitFor([&] { return panelShown() && keyShowing("5"); }));
    auto fieldRect = [&] { return field->mapRectToScene(QRectF(0, 0, field->width(), field->height())); };
    auto panelTop = [&] { return panel()->mapToScene(QPointF(0, 0)).y(); };
    (void)waitFor([&] { return fieldRect().bottom() <= panelTop(); }, 1000);
    EXPECT_LE(fieldRect().bottom(), panelTop());
    EXPECT_GE(fieldRect().top(), 52);  // below the top bar
    EXPECT_EQ(field->property("cursorPosition").toInt(), c.atStart ? 0 : before.size());
    const QByteArray savePath = qgetenv("KELVANE_KEYBOARD_SCREENSHOT");
    if (&c == &cases[0] && !savePath.isEmpty()) {
      EXPECT_TRUE(window->window()->grabWindow().save(QString::fromLocal8Bit(savePath)));
    }
    tap("5");
    EXPECT_EQ(field->property("text").toString(), c.atStart ? "5" + before : before + "5");
    TearDown();
  }
}

}  // namespace
