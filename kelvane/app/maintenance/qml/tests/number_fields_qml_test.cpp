// The number fields of the parameter editor and the flight-data log page as the pilot
// types into them on the rendered window, in English, Spanish and Arabic: what was typed
// is read as written (the point or the pilot's own decimal mark, never a mark dropped), or
// refused with the field's own error and nothing sent or stored. The parameter editor
// shows the Spanish and Arabic comma as the station's point while it is typed; in English,
// where a comma before three digits groups thousands, it keeps the comma typed.
#include <gtest/gtest.h>

#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstring>

#include "kelvane/app/maintenance/qml/tests/maintenance_pages_fixture.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/typing.h"
#include "common/text/decimal_text.h"

namespace {

using namespace pagestest;

// A float32 parameter: its editor shows a typed whole number as typed ("1", where a
// float64's shows "1.0"), so that a mark typed after it lands where the pilot puts it.
ParameterValue floatRecord(std::string name, float value) {
  Bytes v(4);
  std::memcpy(v.data(), &value, 4);
  return ParameterValue(std::move(name), ParameterValueType::float32, v, v, ParameterSpace::user);
}

double floatOf(const ParameterValue& p) {
  float v = 0;
  std::memcpy(&v, p.value.data(), 4);
  return v;
}

class NumberFields : public MaintenancePagesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Replaces the focused field's text by typing on the window's keyboard, then Return.
  void typeIntoFocus(const QString& typed) {
    replaceFocusedText(window->window(), typed);
    QTest::keyClick(window->window(), Qt::Key_Return);
    QCoreApplication::processEvents();
  }

  // The parameter page over an aircraft that holds the one parameter given; its editor.
  ParameterEditorState* openParameters(const std::shared_ptr<AnsweringAircraft>& aircraft, ParameterValue record) {
    aircraft->table.emplace(record.name, std::move(record));
    activeAircraft.set(aircraft);
    open(GetParam());
    window->window()->requestActivate();
    page = push("/parameters");
    EXPECT_TRUE(spinUntil([&] { return visible(page, "parameterTable"); }));
    return qobject_cast<ParameterEditorState*>(page->property("editor").value<QObject*>());
  }

  // The row of the parameter in edit mode, its field focused. A refused text leaves the
  // row in edit mode, its field focused: the next text is typed there.
  void editFocused(ParameterEditorState& editor, const QString& name) {
    if (editor.editingName() != name) editor.startEdit(name);
    ASSERT_TRUE(spinUntil([&] { return findByName(page, "valueEditor") != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<QQuickItem*>(findByName(page, "valueEditor"))->hasActiveFocus(); }));
  }

  bool english() const { return std::string(GetParam()) == "en"; }
  // The parameter editor's text after `typed`: in Spanish and Arabic the comma shows as
  // the station's point.
  QString shownAfterTyping(const char* typed) const {
    const QString text = QString::fromUtf8(typed);
    return english() ? text : QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
  }

  QObject* page = nullptr;
};

struct Typed {
  const char* text;
  std::optional<double> sent;  // none: refused
};

TEST_P(NumberFields, TheParameterEditorSendsADecimalAsWrittenOrShowsItsError) {
  auto aircraft = std::make_shared<AnsweringAircraft>();
  ParameterEditorState* editor = openParameters(aircraft, floatRecord("GAIN", 0.25f));
  ASSERT_NE(editor, nullptr);
  const QString notDecimal = QCoreApplication::translate("ParameterSettingsDialog", "Must be a decimal number");
  // A refused text stays in the field with the error of Return.
  const struct {
    const char* text;
    std::optional<double> sent;
    const char* shown;  // the field's text after typing
    QString error;
  } cases[] = {
      {"1,5", 1.5, "1,5", {}},          {"1.5", 1.5, "1.5", {}},       {"1,5,0", {}, "1,5,0", notDecimal},
      {"50", 50.0, "50", {}},
      // An empty text ends the edit and sends nothing; a letter is kept and refused, never
      // dropped ("1a5" is not 15).
      {"", {}, nullptr, {}},            {"abc", {}, "abc", notDecimal}, {"1a5", {}, "1a5", notDecimal},
      {"2\u066B5", 2.5, "2.5", {}},
      // As the toolkit's Arabic locale writes 2.5 (checked below).
      {"\u0662\u066B\u0665", 2.5, "2.5", {}},
  };
  ASSERT_EQ(QLocale(QStringLiteral("ar")).toString(2.5), QString::fromUtf8(cases[8].text));
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.text);
    ASSERT_NO_FATAL_FAILURE(editFocused(*editor, "GAIN"));
    typeIntoFocus(QString::fromUtf8(c.text));
    if (c.sent) {
      ASSERT_TRUE(spinUntil([&] { return aircraft->sets.size() == sent + 1; }));
      ++sent;
      EXPECT_EQ(aircraft->sets.back().name, "GAIN");
      EXPECT_EQ(floatOf(aircraft->sets.back()), *c.sent);
      EXPECT_EQ(editor->editingName(), "");
    } else if (!c.shown) {
      spinUntil([] { return false; }, 100);
      EXPECT_EQ(aircraft->sets.size(), sent);
    } else {
      EXPECT_EQ(textOf(page, "valueEditor"), shownAfterTyping(c.shown));
      EXPECT_TRUE(visible(page, "valueEditorError"));
      EXPECT_EQ(textOf(page, "valueEditorError"), c.error);
      EXPECT_EQ(aircraft->sets.size(), sent);
    }
  }
}

// A comma followed by exactly three digits groups thousands in English: there "1,000" is
// refused with the field's error, the comma kept, never sent as 1.0 (the pilot who wrote
// a thousand would set one); in Spanish and Arabic, whose comma is the decimal mark, it
// is 1.0. A comma before any other count of digits is the mark in every language.
TEST_P(NumberFields, ACommaBeforeThreeDigitsIsAThousandsGroupInEnglishOnly) {
  auto aircraft = std::make_shared<AnsweringAircraft>();
  ParameterEditorState* editor = openParameters(aircraft, floatRecord("GAIN", 0.25f));
  ASSERT_NE(editor, nullptr);
  const QString grouped = QCoreApplication::translate("ParameterSettingsDialog", "Write 1000 or 1.5");
  const QString notDecimal = QCoreApplication::translate("ParameterSettingsDialog", "Must be a decimal number");
  const struct {
    const char* text;
    std::optional<double> sentInEnglish, sentElsewhere;  // none: refused
    QString errorInEnglish, errorElsewhere;
  } cases[] = {
      {"1,000", {}, 1.0, grouped, {}},
      {"2,500", {}, 2.5, grouped, {}},
      {"-1,250", {}, -1.25, grouped, {}},
      {"1,000.5", {}, {}, grouped, notDecimal},
      {"1,0000", 1.0, 1.0, {}, {}},
      {"1,25", 1.25, 1.25, {}, {}},
  };
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.text);
    const std::optional<double> expected = english() ? c.sentInEnglish : c.sentElsewhere;
    ASSERT_NO_FATAL_FAILURE(editFocused(*editor, "GAIN"));
    typeIntoFocus(QString::fromUtf8(c.text));
    if (expected) {
      ASSERT_TRUE(spinUntil([&] { return aircraft->sets.size() == sent + 1; }));
      ++sent;
      EXPECT_EQ(floatOf(aircraft->sets.back()), float(*expected));
    } else {
      spinUntil([] { return false; }, 100);
      EXPECT_EQ(aircraft->sets.size(), sent);
      EXPECT_EQ(textOf(page, "valueEditor"), shownAfterTyping(c.text));
      EXPECT_EQ(textOf(page, "valueEditorError"), english() ? c.errorInEnglish : c.errorElsewhere);
    }
  }
}

// A float32 takes every digit typed (the editor dropped the seventh: "1234567" was sent
// as 123456, "0.0000001" as 0) and is sent as the single-precision number nearest to
// it; a text that single precision cannot hold as written is refused with the nearest
// it can, nothing sent.
TEST_P(NumberFields, AFloat32IsSentAsTypedOrRefusedWhenItCannotBeHeldAsWritten) {
  auto aircraft = std::make_shared<AnsweringAircraft>();
  ParameterEditorState* editor = openParameters(aircraft, floatRecord("GAIN", 0.25f));
  ASSERT_NE(editor, nullptr);
  const auto nearest = [](const char* text) {
    return QCoreApplication::translate("ParameterSettingsDialog", "Too many digits to store exactly; nearest: %1")
        .arg(QString::fromLatin1(text));
  };
  const struct {
    const char* text;
    std::optional<float> sent;  // none: refused with the error
    QString error;
  } cases[] = {
      {"1234567", 1234567.0f, {}},
      {"0.0000001", 1e-7f, {}},
      {"16777216", 16777216.0f, {}},
      {"-0.1234567", -0.1234567f, {}},
      {"16777217", {}, nearest("16777216")},
      {"3.14159265", {}, nearest("3.1415927")},
      {"0.30000001", {}, nearest("0.3")},
  };
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.text);
    ASSERT_NO_FATAL_FAILURE(editFocused(*editor, "GAIN"));
    typeIntoFocus(QString::fromUtf8(c.text));
    if (c.sent) {
      ASSERT_TRUE(spinUntil([&] { return aircraft->sets.size() == sent + 1; }));
      ++sent;
      EXPECT_EQ(floatOf(aircraft->sets.back()), *c.sent);
    } else {
      spinUntil([] { return false; }, 100);
      EXPECT_EQ(aircraft->sets.size(), sent);
      EXPECT_EQ(textOf(page, "valueEditor"), QString::fromUtf8(c.text));  // every digit kept
      EXPECT_EQ(textOf(page, "valueEditorError"), c.error);
    }
  }
}

// What the editor shows, saved as it stands or typed back with the pilot's own decimal
// mark (in English but where the comma would stand before three digits), is the value
// the aircraft holds: the six digits of a float32 or the eight decimals
// of a float64 shown are not sent in its place (1e-9 shown as "0.0" is not sent as 0).
TEST_P(NumberFields, AValueSavedAsShownIsSentAsTheAircraftHoldsIt) {
  const auto record = [](const char* name, ParameterValueType type, auto value) {
    Bytes v(sizeof value);
    std::memcpy(v.data(), &value, sizeof value);
    return ParameterValue(name, type, v, v, ParameterSpace::user);
  };
  const ParameterValue records[] = {
      record("PI32", ParameterValueType::float32, 3.14159265f),
      record("NEG32", ParameterValueType::float32, -123.456789f),
      record("FRAC64", ParameterValueType::float64, 0.123456789012),
      record("TINY64", ParameterValueType::float64, 1e-9),
      record("COUNT", ParameterValueType::int32, int32_t(-7)),
  };
  auto aircraft = std::make_shared<AnsweringAircraft>();
  for (size_t i = 1; i < std::size(records); ++i) aircraft->table.emplace(records[i].name, records[i]);
  ParameterEditorState* editor = openParameters(aircraft, records[0]);
  ASSERT_NE(editor, nullptr);
  size_t sent = 0;
  for (const ParameterValue& r : records) {
    for (const bool withComma : {false, true}) {
      SCOPED_TRACE(std::string(GetParam()) + ": " + r.name + (withComma ? " typed with a comma" : " as shown"));
      const QString name = QString::fromStdString(r.name);
      ASSERT_NO_FATAL_FAILURE(editFocused(*editor, name));
      const QString shown = textOf(page, "valueEditor");
      ASSERT_FALSE(shown.isEmpty());
      const QString typed = withComma ? QString(shown).replace(QLatin1Char('.'), QLatin1Char(',')) : shown;
      typeIntoFocus(typed);
      if (english() && decimal_text::groupsThousands(typed.toStdString())) {
        // "-123,457" is a thousands group in English: refused, nothing sent.
        spinUntil([] { return false; }, 100);
        EXPECT_EQ(aircraft->sets.size(), sent);
        EXPECT_EQ(textOf(page, "valueEditorError"),
                  QCoreApplication::translate("ParameterSettingsDialog", "Write 1000 or 1.5"));
        // The edit ends; its editor is gone before the next row's is looked for.
        editor->cancelEdit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        continue;
      }
      ASSERT_TRUE(spinUntil([&] { return aircraft->sets.size() == sent + 1; }));
      ++sent;
      EXPECT_EQ(aircraft->sets.back().name, r.name);
      EXPECT_EQ(aircraft->sets.back().value, r.value) << shown.toStdString();
    }
  }
}

// A float64 parameter typed key by key: the field is never rewritten under the pilot's
// keys (a "1" shown as "1.0" would take the mark typed after it as "1..0").
TEST_P(NumberFields, AFloat64TypedKeyByKeyIsSentAsWritten) {
  auto aircraft = std::make_shared<AnsweringAircraft>();
  Bytes v(8);
  const double initial = 0.25;
  std::memcpy(v.data(), &initial, 8);
  ParameterEditorState* editor =
      openParameters(aircraft, ParameterValue("RATE", ParameterValueType::float64, v, v, ParameterSpace::user));
  ASSERT_NE(editor, nullptr);
  const QString notDecimal = QCoreApplication::translate("ParameterSettingsDialog", "Must be a decimal number");
  const struct {
    const char* text;
    std::optional<double> sent;  // none: refused, the text kept with the error (nothing for "")
  } cases[] = {
      {"1.5", 1.5}, {"1,5", 1.5}, {"1,5,0", {}}, {"50", 50.0}, {"", {}}, {"abc", {}}, {"10.25", 10.25},
  };
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.text);
    ASSERT_NO_FATAL_FAILURE(editFocused(*editor, "RATE"));
    const QString typed = QString::fromUtf8(c.text);
    typeIntoFocus(typed);
    if (c.sent) {
      ASSERT_TRUE(spinUntil([&] { return aircraft->sets.size() == sent + 1; }));
      ++sent;
      double got = 0;
      ASSERT_EQ(aircraft->sets.back().value.size(), 8u);
      std::memcpy(&got, aircraft->sets.back().value.data(), 8);
      EXPECT_EQ(got, *c.sent);
    } else {
      spinUntil([] { return false; }, 100);
      EXPECT_EQ(aircraft->sets.size(), sent);
      if (!typed.isEmpty()) {
        EXPECT_EQ(textOf(page, "valueEditor"), shownAfterTyping(c.text));
        EXPECT_EQ(textOf(page, "valueEditorError"), notDecimal);
      }
    }
  }
}

TEST_P(NumberFields, TheLogBufferSizeIsAWholeNumberAsWrittenOrRefusedWithItsError) {
  open(GetParam());
  window->window()->requestActivate();
  page = push("/ulg");
  ASSERT_NE(contentOf(page, "transportLogContent"), nullptr);
  auto* ulg = qobject_cast<UlgPageState*>(page->property("ulg").value<QObject*>());
  ASSERT_NE(ulg, nullptr);
  const QString error = QCoreApplication::translate(UlgPageState::kContext, "Buffer size must be between 1 and 4096 MiB");
  const Typed cases[] = {{"1,5", {}}, {"1.5", {}}, {"1,5,0", {}}, {"50", 50.0}, {"", {}}, {"abc", {}}};
  for (const Typed& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.text);
    const int before = ulg->configuredBufferSizeMb();
    qobject_cast<QQuickItem*>(findByName(page, "bufferSizeField"))->forceActiveFocus();
    typeIntoFocus(QString::fromUtf8(c.text));
    EXPECT_EQ(textOf(page, "bufferSizeField"), QString::fromUtf8(c.text));  // nothing dropped
    ASSERT_TRUE(QMetaObject::invokeMethod(findByName(page, "applyButton"), "clicked"));
    if (c.sent) {
      ASSERT_TRUE(spinUntil([&] { return ulg->configuredBufferSizeMb() == int(*c.sent); }));
    } else {
      ASSERT_TRUE(spinUntil([&] { return visible(page, "ulgSnackBar"); }));
      EXPECT_EQ(textOf(page, "ulgSnackBarText"), error);
      EXPECT_EQ(ulg->configuredBufferSizeMb(), before);
      ASSERT_TRUE(QMetaObject::invokeMethod(findByName(page, "ulgCopyButton"), "clicked"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, NumberFields, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
