// The controls mapping page over real QML, a started service manager and its app.db: the
// rows show the stored mapping, a change is stored and reaches the keyboard and gamepad
// control services at once, the key capture and the detections show their waits, bad
// numbers change nothing (a refused sensitivity says why), and "Reset defaults" restores
// the built-in mapping, every field showing the value in force. Keys are
// synthesized on the window and reach the page through the station's key filter. A QML
// warning anywhere fails the test.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <optional>

#include "kelvane/app/shell/key_event_filter.h"
#include "testkit/station/loaded_window.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"
#include "testkit/station/service_manager_harness.h"
#include "testkit/station/typing.h"

// Readable texts in the failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using smtest::Harness;
using smtest::spun;

ControlsMapping seededMapping() {
  ControlsMapping m = ControlsMapping::defaults();
  m.keyThrustUp = "t";
  m.gamepadAxisYaw = 5;
  m.gamepadInvertThrust = false;
  m.gamepadAxisCameraPan = -1;
  m.gamepadButtonZoomIn = ButtonBinding::gamepad(7);
  m.gamepadButtonTakePhoto = ButtonBinding::gamepad(3);
  m.cameraSensitivity = 0.5;
  m.onscreenKeyboardEnabled = false;
  m.virtualGamepadEnabled = true;
  return m;
}

class ControlsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppConfig config = smtest::loopbackConfig();
    config.languageCode = QString::fromLatin1(languageCode());
    h.seed(config);
    seedMapping(seededMapping());
    Status started = h.init();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    keys = std::make_unique<HardwareKeyEventFilter>(h.manager->keyEventHub());
    qApp->installEventFilter(keys.get());
    language = std::make_unique<LocaleProvider>(h.container->appConfigNotifierProvider());
    MainApplicationInputs inputs = containerWindowInputs(*h.container, *language, h.clock);
    inputs.controls = {&h.manager->gamepadService(), &h.manager->keyEventHub()};
    window = std::make_unique<LoadedWindow>(std::move(inputs));
    ASSERT_TRUE(window->loaded().ok()) << window->loaded().error()->format();
    window->window()->requestActivate();
    page = window->push("/controls");
    ASSERT_NE(page, nullptr);
  }
  // The station's language for the page (a test with a language of its own overrides it).
  virtual const char* languageCode() const { return "en"; }
  void TearDown() override {
    window.reset();
    if (keys) qApp->removeEventFilter(keys.get());
    keys.reset();
    language.reset();
  }

  // Writes the mapping into app.db before the services start.
  void seedMapping(const ControlsMapping& m) {
    AppDatabaseOptions o;
    o.folder = h.dir.path();
    AppDatabase db(h.clock, o);
    ASSERT_TRUE(spun(db.initialize()).ok());
    ControlsMappingDbService mappings(db.database(), h.clock);
    ASSERT_TRUE(spun(mappings.saveMapping(m)).ok());
    ASSERT_TRUE(spun(db.close()).ok());
  }
  // What app.db holds once every save started so far has ended.
  ControlsMapping stored() {
    h.flush();
    auto row = spun(h.manager->controlsMappingDbService().getMapping());
    EXPECT_TRUE(row.ok() && row.value());
    return row.ok() && row.value() ? *row.value() : ControlsMapping{};
  }
  const ControlsMapping& held() { return h.container->controlsMappingNotifierProvider().value(); }
  // The mapping both control services fly with now.
  void expectFlown(const ControlsMapping& m) {
    EXPECT_EQ(h.manager->keyboardControlService().mapping(), m);
    EXPECT_EQ(h.manager->gamepadControlService().mapping, m);
  }

  QString text(const QString& name) const { return textOfItem(page, name.toUtf8().constData()); }
  // The icon a detect button shows: "gamepad", or "sensor" while its row detects.
  QString iconOf(const QString& name) const {
    QObject* item = findByName(page, name.toUtf8().constData());
    return item ? item->property("iconName").toString() : "<missing " + name + ">";
  }
  bool shown(const QString& name) const { return itemVisible(page, name.toUtf8().constData()); }
  void click(const QString& name) {
    QObject* item = findByName(page, name.toUtf8().constData());
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(QMetaObject::invokeMethod(item, "clicked")) << name.toStdString();
    settle();
  }
  // Focuses a field and types into it on the window's keyboard, then Return.
  void type(const QString& name, const QString& keysTyped, bool submit = true) {
    auto* field = qobject_cast<QQuickItem*>(findByName(page, name.toUtf8().constData()));
    ASSERT_NE(field, nullptr) << name.toStdString();
    field->forceActiveFocus();
    replaceFocusedText(window->window(), keysTyped);
    if (submit) QTest::keyClick(window->window(), Qt::Key_Return);
    settle();
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window->window(), key, modifiers);
    settle();
  }
  void settle() {
    h.flush();
    QCoreApplication::processEvents();
  }

  Harness h;
  std::unique_ptr<HardwareKeyEventFilter> keys;
  std::unique_ptr<LocaleProvider> language;
  std::unique_ptr<LoadedWindow> window;
  QObject* page = nullptr;
};

TEST_F(ControlsPageTest, TheSectionsAndRowsShowTheStoredMapping) {
  const char* captions[] = {"Keyboard",
                            "Gamepad / Joystick — Flight",
                            "Gamepad / Joystick — Camera Gimbal",
                            "Gamepad / Joystick — Camera Buttons",
                            "Gamepad / Joystick — Manual Drone Modes",
                            "Virtual Gamepad"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(text(QString("sectionCaption_%1").arg(i)), QString::fromUtf8(captions[i]));
  EXPECT_EQ(text("sectionHint_0"),
            QString::fromUtf8("Click a binding then press any letter key (A–Z). Press Esc to cancel."));
  EXPECT_EQ(text("topBarTitle"), "Controls Mapping");

  const std::pair<const char*, const char*> rows[] = {
      {"keyBox_keyThrustUp", "T"},        {"keyBox_keyPitchBackward", "S"}, {"axisField_axisYaw", "5"},
      {"axisField_axisCameraPan", "-1"},  {"buttonBox_buttonZoomIn", "btn 7"},
      {"buttonBox_buttonTakePhoto", "btn 3"}, {"buttonBox_buttonManualPosition", "—"},
      {"sensitivityField", "0.5"},
  };
  for (const auto& [name, shownText] : rows) EXPECT_EQ(text(name), QString::fromUtf8(shownText)) << name;
  EXPECT_TRUE(shown("buttonClear_buttonZoomIn"));
  EXPECT_FALSE(shown("buttonClear_buttonManualPosition"));
  EXPECT_FALSE(findByName(page, "invert_invertThrust")->property("checked").toBool());
  EXPECT_TRUE(findByName(page, "invert_invertCameraTilt")->property("checked").toBool());
  EXPECT_FALSE(findByName(page, "switch_onscreenKeyboard")->property("checked").toBool());
  EXPECT_TRUE(findByName(page, "switch_virtualGamepad")->property("checked").toBool());
  EXPECT_FALSE(shown("savedIndicator"));
}

TEST_F(ControlsPageTest, AChangeIsStoredAndFlownAtOnceWithTheSavedIndicatorFor2s) {
  type("axisField_axisYaw", "12");
  EXPECT_EQ(held().gamepadAxisYaw, 12);
  expectFlown(held());
  EXPECT_TRUE(shown("savedIndicator"));
  EXPECT_EQ(text("savedIndicator"), QString::fromUtf8("Saved ✓"));

  // A letter captured from the window's keyboard: the services fly with it at once.
  h.clock.advance(Millis(1000));
  click("keyBox_keyThrustUp");
  EXPECT_EQ(text("keyBox_keyThrustUp"), QString::fromUtf8("Press key…"));
  press(Qt::Key_Z, Qt::ShiftModifier);
  EXPECT_EQ(text("keyBox_keyThrustUp"), "Z");
  EXPECT_EQ(held().keyThrustUp, "z");
  expectFlown(held());
  EXPECT_EQ(KeyboardControlService::buildKeyBindings(h.manager->keyboardControlService().mapping()).count("z"), 1u);

  // The second change restarted the 2 s.
  h.clock.advance(Millis(1500));
  settle();
  EXPECT_TRUE(shown("savedIndicator"));
  h.clock.advance(Millis(600));
  settle();
  EXPECT_FALSE(shown("savedIndicator"));

  const ControlsMapping now = stored();
  EXPECT_EQ(now.gamepadAxisYaw, 12);
  EXPECT_EQ(now.keyThrustUp, "z");
}

TEST_F(ControlsPageTest, EscEndsTheCaptureWithTheLetterKeptAndNothingStored) {
  click("keyBox_keyYawLeft");
  EXPECT_EQ(text("keyBox_keyYawLeft"), QString::fromUtf8("Press key…"));
  press(Qt::Key_5);  // not a letter: the capture goes on
  EXPECT_EQ(text("keyBox_keyYawLeft"), QString::fromUtf8("Press key…"));
  press(Qt::Key_Escape);
  EXPECT_EQ(text("keyBox_keyYawLeft"), "Q");
  EXPECT_FALSE(shown("savedIndicator"));
  EXPECT_EQ(stored(), seededMapping());

  // Unanswered, the capture ends after 5 s.
  click("keyBox_keyYawLeft");
  h.clock.advance(Millis(5000));
  settle();
  EXPECT_EQ(text("keyBox_keyYawLeft"), "Q");
  EXPECT_EQ(held(), seededMapping());
}

// Under an Arabic layout (as Qt reads an X server's key: the Arabic letter and the key's
// own code) a key that stands where a US keyboard has a letter binds that letter; the
// Arabic letter on the semicolon key is no letter's key, and the capture goes on.
TEST_F(ControlsPageTest, AKeyCapturedUnderAnArabicLayoutBindsTheLetterAtItsPlace) {
  auto send = [&](int key, const char* text, quint32 scanCode) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, QString::fromUtf8(text));
      QCoreApplication::sendEvent(window->window(), &event);
    }
    settle();
  };
  click("keyBox_keyThrustUp");
  send(0x643, "\u0643", 47);  // kaf, on the semicolon key
  EXPECT_EQ(text("keyBox_keyThrustUp"), QString::fromUtf8("Press key…"));
  send(0x636, "\u0636", 24);  // dad, on the Q key
  EXPECT_EQ(text("keyBox_keyThrustUp"), "Q");
  EXPECT_EQ(held().keyThrustUp, "q");
}

TEST_F(ControlsPageTest, BadAxisNumbersChangeNothingAndSayWhy) {
  struct Case {
    const char* row;
    const char* typed;
  };
  const Case cases[] = {
      {"axisYaw", "-"},  // a flight axis takes no sign
      {"axisCameraPan", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " <- " + c.typed);
    type(QStringLiteral("axisField_") + c.row, QString::fromLatin1(c.typed));
    EXPECT_EQ(text(QStringLiteral("axisField_") + c.row), QString::fromLatin1(c.typed));
    EXPECT_TRUE(shown(QStringLiteral("axisError_") + c.row));
    EXPECT_FALSE(shown("savedIndicator"));
    EXPECT_EQ(held(), seededMapping());
  }
  EXPECT_EQ(stored(), seededMapping());

  type("axisField_axisCameraPan", "-3");
  EXPECT_EQ(held().gamepadAxisCameraPan, -3);
}

TEST_F(ControlsPageTest, DetectionShowsItsWaitAndBindsTheFirstQualifyingEvent) {
  auto& events = h.manager->gamepadService().events();
  click("axisDetect_axisCameraTilt");
  click("buttonDetect_buttonTakePhoto");
  EXPECT_EQ(iconOf("axisDetect_axisCameraTilt"), "sensor");
  EXPECT_EQ(iconOf("buttonDetect_buttonTakePhoto"), "sensor");
  events.add(GamepadEvent::axis(1, 4, -0.29, 0));
  events.add(GamepadEvent::button(1, 42, 0.0, 1.0));  // a release alone
  settle();
  EXPECT_EQ(text("axisField_axisCameraTilt"), "1");
  EXPECT_EQ(text("buttonBox_buttonTakePhoto"), "btn 3");
  events.add(GamepadEvent::axis(1, 4, -0.3, 0));
  events.add(GamepadEvent::button(1, 42, 1.0, 0));
  settle();
  EXPECT_EQ(text("axisField_axisCameraTilt"), "4");
  EXPECT_EQ(text("buttonBox_buttonTakePhoto"), "btn 42");
  EXPECT_EQ(iconOf("axisDetect_axisCameraTilt"), "gamepad");
  expectFlown(held());

  click("buttonClear_buttonTakePhoto");
  EXPECT_EQ(text("buttonBox_buttonTakePhoto"), QString::fromUtf8("—"));
  EXPECT_FALSE(shown("buttonClear_buttonTakePhoto"));

  click("axisDetect_axisYaw");
  h.clock.advance(Millis(5000));
  settle();
  EXPECT_EQ(iconOf("axisDetect_axisYaw"), "gamepad");
  EXPECT_EQ(stored().gamepadButtonTakePhoto, ButtonBinding::none());
}

TEST_F(ControlsPageTest, ResetDefaultsRestoresTheBuiltInMapping) {
  click("resetDefaultsButton");
  // The reset is stored before the indicator shows.
  EXPECT_TRUE(spinUntil([&] {
    h.flush();
    return shown("savedIndicator");
  }));
  EXPECT_EQ(held(), ControlsMapping::defaults());
  const char* letters = "RFQEADWS";
  const char* keyIds[] = {"keyThrustUp", "keyThrustDown", "keyYawLeft", "keyYawRight",
                          "keyRollLeft", "keyRollRight", "keyPitchForward", "keyPitchBackward"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(text(QString("keyBox_") + keyIds[i]), QString(QChar(letters[i])));
  const std::pair<const char*, const char*> rows[] = {
      {"axisField_axisYaw", "0"},          {"axisField_axisThrust", "1"},
      {"axisField_axisRoll", "17"},        {"axisField_axisPitch", "11"},
      {"axisField_axisCameraPan", "0"},    {"axisField_axisCameraTilt", "1"},
      {"buttonBox_buttonCameraMode", "G / btn 103"}, {"buttonBox_buttonCameraAuto", "M / btn 109"},
      {"buttonBox_buttonZoomIn", "H / btn 104"},     {"buttonBox_buttonZoomOut", "I / btn 105"},
      {"buttonBox_buttonTakePhoto", "—"},        {"buttonBox_buttonManualAttitude", "—"},
      {"sensitivityField", "1.0"},
  };
  for (const auto& [name, shownText] : rows) EXPECT_EQ(text(name), QString::fromUtf8(shownText)) << name;
  EXPECT_TRUE(findByName(page, "invert_invertThrust")->property("checked").toBool());
  EXPECT_TRUE(findByName(page, "switch_onscreenKeyboard")->property("checked").toBool());
  EXPECT_FALSE(findByName(page, "switch_virtualGamepad")->property("checked").toBool());
  EXPECT_EQ(stored(), ControlsMapping::defaults());
  expectFlown(ControlsMapping::defaults());
}

TEST_F(ControlsPageTest, AfterResetDefaultsEveryFieldShowsTheValueInForceThoughNoneChanged) {
  // The defaults' sensitivity and roll axis already in force, a refused text and an
  // unapplied one in their fields.
  type("sensitivityField", "1");
  ASSERT_EQ(held().cameraSensitivity, 1.0);
  type("sensitivityField", "0");
  EXPECT_EQ(text("sensitivityField"), "0");
  EXPECT_TRUE(shown("sensitivityError"));
  type("axisField_axisRoll", "3", false);
  EXPECT_EQ(text("axisField_axisRoll"), "3");
  h.clock.advance(Millis(5000));  // the first change's indicator is gone
  settle();
  ASSERT_FALSE(shown("savedIndicator"));
  click("resetDefaultsButton");
  EXPECT_TRUE(spinUntil([&] {
    h.flush();
    return shown("savedIndicator");
  }));
  EXPECT_EQ(held(), ControlsMapping::defaults());
  EXPECT_EQ(text("sensitivityField"), "1.0");
  EXPECT_FALSE(shown("sensitivityError"));
  EXPECT_EQ(text("axisField_axisRoll"), "17");
}

// The sensitivity field in each language: what the pilot typed is read with the point
// or the pilot's own decimal mark, or refused with the field's error and nothing stored.
class ControlsPageInLanguage : public ControlsPageTest, public ::testing::WithParamInterface<const char*> {
 protected:
  const char* languageCode() const override { return GetParam(); }
};

TEST_P(ControlsPageInLanguage, ASensitivityTypedIsStoredAsWrittenOrRefusedWithTheFieldsError) {
  const QString error = QCoreApplication::translate("ControlsMappingPage", "Enter a number above 0 and up to 10");
  if (QString::fromLatin1(GetParam()) != "en") {
    ASSERT_NE(error, "Enter a number above 0 and up to 10");
  }
  struct Case {
    const char* typed;
    double stored;  // 0: refused
  };
  const Case cases[] = {
      {"1,5", 1.5}, {"0.5", 0.5}, {"1,5,0", 0}, {"50", 0}, {"", 0}, {"abc", 0}, {"2\u066B5", 2.5}, {"1.5", 1.5},
  };
  double inForce = seededMapping().cameraSensitivity;
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf8(c.typed);
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.typed);
    h.clock.advance(Millis(5000));  // the previous case's indicator is gone
    settle();
    type("sensitivityField", typed);
    if (c.stored != 0) {
      inForce = c.stored;
      EXPECT_EQ(held().cameraSensitivity, c.stored);
      EXPECT_EQ(stored().cameraSensitivity, c.stored);
      expectFlown(held());
      EXPECT_TRUE(shown("savedIndicator"));
      EXPECT_FALSE(shown("sensitivityError"));
    } else {
      EXPECT_EQ(held().cameraSensitivity, inForce);
      EXPECT_EQ(stored().cameraSensitivity, inForce);
      EXPECT_FALSE(shown("savedIndicator"));
      EXPECT_TRUE(shown("sensitivityError"));
      EXPECT_EQ(text("sensitivityError"), error);
      EXPECT_EQ(text("sensitivityField"), typed);  // the field keeps what was typed
    }
  }
}

// A comma followed by exactly three digits groups thousands in English: there "1,000" is
// refused with the field's error, never stored as 1.0; in Spanish and Arabic, whose comma
// is the decimal mark, it is 1.0. A comma before any other count of digits is the mark in
// every language.
TEST_P(ControlsPageInLanguage, ACommaBeforeThreeDigitsInTheSensitivityIsAThousandsGroupInEnglishOnly) {
  const bool english = std::string(GetParam()) == "en";
  const struct {
    const char* typed;
    double storedInEnglish, storedElsewhere;  // 0: refused
  } cases[] = {{"1,000", 0, 1.0}, {"2,500", 0, 2.5}, {"1,0000", 1.0, 1.0}, {"2,25", 2.25, 2.25}};
  double inForce = seededMapping().cameraSensitivity;
  for (const auto& c : cases) {
    const QString typed = QString::fromUtf8(c.typed);
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.typed);
    const double expected = english ? c.storedInEnglish : c.storedElsewhere;
    h.clock.advance(Millis(5000));
    settle();
    type("sensitivityField", typed);
    if (expected != 0) inForce = expected;
    EXPECT_EQ(held().cameraSensitivity, inForce);
    EXPECT_EQ(stored().cameraSensitivity, inForce);
    EXPECT_EQ(shown("sensitivityError"), expected == 0);
    if (expected == 0) {
      EXPECT_EQ(text("sensitivityError"), QCoreApplication::translate("ControlsMappingPage", "Write 1000 or 1.5"));
      EXPECT_EQ(text("sensitivityField"), typed);
    }
  }
}

// The axis fields in each language: a whole number of the field is stored; a decimal
// mark, a letter or (on a flight axis) a sign is refused with the row's error, the typed
// text kept and nothing stored, never read with the character dropped ("1,5" as axis 15).
TEST_P(ControlsPageInLanguage, AnAxisTypedIsStoredAsAWholeNumberOrRefusedWithTheFieldsError) {
  const QString flightError = QCoreApplication::translate("ControlsMappingPage", "Enter a whole axis number, 0 or more");
  const QString cameraError =
      QCoreApplication::translate("ControlsMappingPage", "Enter a whole axis number (below 0: none)");
  if (QString::fromLatin1(GetParam()) != "en") {
    ASSERT_NE(flightError, "Enter a whole axis number, 0 or more");
    ASSERT_NE(cameraError, "Enter a whole axis number (below 0: none)");
  }
  struct Case {
    const char* row;
    const char* typed;
    std::optional<int> stored;  // none: refused (shown with the error unless the text is empty)
  };
  const Case cases[] = {
      {"axisRoll", "1,5", {}},        {"axisRoll", "1.5", {}},       {"axisRoll", "1,5,0", {}},
      {"axisRoll", "50", 50},         {"axisRoll", "", {}},          {"axisRoll", "abc", {}},
      {"axisRoll", "-2", {}},         {"axisRoll", "1\u066B5", {}},  {"axisCameraTilt", "1,5", {}},
      {"axisCameraTilt", "1.5", {}},  {"axisCameraTilt", "50", 50},  {"axisCameraTilt", "-2", -2},
      {"axisCameraTilt", "", {}},     {"axisCameraTilt", "abc", {}}, {"axisCameraTilt", "1,5,0", {}},
  };
  ControlsMapping inForce = seededMapping();
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf8(c.typed);
    const QString field = QStringLiteral("axisField_") + c.row;
    const QString error = QStringLiteral("axisError_") + c.row;
    const bool camera = QString::fromLatin1(c.row) == "axisCameraTilt";
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.row + " <- " + c.typed);
    h.clock.advance(Millis(5000));  // the previous case's indicator is gone
    settle();
    type(field, typed);
    EXPECT_EQ(text(field), typed);  // the field keeps what was typed
    if (c.stored) {
      (camera ? inForce.gamepadAxisCameraTilt : inForce.gamepadAxisRoll) = *c.stored;
      EXPECT_TRUE(shown("savedIndicator"));
      EXPECT_FALSE(shown(error));
    } else {
      EXPECT_FALSE(shown("savedIndicator"));
      EXPECT_EQ(shown(error), !typed.isEmpty());
      if (!typed.isEmpty()) {
        EXPECT_EQ(text(error), camera ? cameraError : flightError);
      }
    }
    EXPECT_EQ(held(), inForce);
    EXPECT_EQ(stored(), inForce);
    expectFlown(held());
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ControlsPageInLanguage, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
