/*
 * Checks the flight rules form at two levels. The first two tests exercise the plain functions
 * that turn a double into editor text and text back into a positive double. The others drive the
 * page state over a real store: a field is set as text, a save or reset task is run to its end,
 * and the rules, the close signal and the collected reports are compared. The text fields link the
 * levels, since a value shown by the formatter must pass the parser again when the page is saved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QSignalSpy>

#include "kelvane/app/settings/flight_rules_editor_state.h"
#include "kelvane/app/settings/flight_rules_form.h"
#include "kelvane/app/settings/tests/settings_test_support.h"

namespace {

TEST(RuleNumberText, ShortestRoundTripWithPointZeroAndExponentAtTheEnds) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {20.0, "20.0"},      {300.0, "300.0"},  {0.5, "0.5"},       {12.5, "12.5"},
      {0.1, "0.1"},        {0.001, "0.001"},  {1e-6, "0.000001"}, {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},  {1e20, "100000000000000000000.0"},      {1e21, "1e+21"},
      {123456.789, "123456.789"},               {0.0, "0.0"},
      {1.5e21, "1.5e+21"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {2.5e-300, "2.5e-300"},
  };
  // The switch to exponent form lies between 1e-6 and 1e-7 at the small end and between 1e20 and
  // 1e21 at the large end; both sides of each border are in the table.
  for (const auto& c : cases) {
    EXPECT_EQ(formatRuleNumber(c.value), c.text) << c.text;
    // What the editor shows reads back as the same value, the exponent forms included.
    if (c.value != 0) {
      // Zero is left out because the parser refuses it. A refused text becomes -1, which equals no
      // case, so it fails here instead of throwing.
      EXPECT_EQ(parsePositiveRuleNumber(formatRuleNumber(c.value)).value_or(-1), c.value) << c.text;
    }
  }
}

// Comma and point both serve as the decimal separator, but only one may appear: "12,5" reads as
// 12.5 while "1,2.5" is refused. A sign is accepted in the exponent and nowhere else. 1e-400
// underflows to zero and 1e400 overflows to infinity, so neither is a finite positive number
// although both are well formed.
TEST(RuleNumberText, OnlyFinitePositiveNumbersRead) {
  const struct {
    const char* text;
    double value;  // 0: refused
  } cases[] = {
      {"12,5", 12.5}, {" 40 ", 40},    {"0.001", 0.001}, {".5", 0.5}, {"5.", 5},
      {"0", 0},       {"0.0", 0},      {"", 0},          {"  ", 0},   {".", 0},
      {",", 0},       {"1,2.5", 0},    {"1..2", 0},      {"-1", 0},   {"+1", 0},
      {"1e3", 1000},  {"1E-7", 1e-7},  {"2,5e+3", 2500}, {"1e", 0},   {"1e+", 0},
      {"e5", 0},      {".e5", 0},      {"1e3.5", 0},     {"1e-3e2", 0}, {"-1e3", 0},
      {"1e-400", 0},  {"1e400", 0},    {"inf", 0},       {"nan", 0},  {"12a", 0},
  };
  for (const auto& c : cases) {
    const std::optional<double> read = parsePositiveRuleNumber(QString::fromLatin1(c.text));
    if (c.value == 0) {
      EXPECT_FALSE(read) << c.text;
    } else {
      EXPECT_EQ(read.value_or(-1), c.value) << c.text;
    }
  }
  EXPECT_FALSE(parsePositiveRuleNumber(QString(400, QLatin1Char('9'))));  // infinite as a double
}

// Starts the page from a safety gap of 35.5 and the geofence on, where the defaults are 20.0 and
// off, so a test can tell loaded values from reset ones. The rules provider must exist before the
// editor, which is built on it.
class FlightRulesEditorTest : public SettingsStoreTest {
 protected:
  FlightRulesEditorTest() {
    FlightRules initial = FlightRules::defaults();
    initial.safetyGapMeters = 35.5;
    initial.enableGeofence = true;
    makeRules(initial);
    editor = std::make_unique<FlightRulesEditorState>(*rules, reporter);
  }
  std::unique_ptr<FlightRulesEditorState> editor;
};

TEST_F(FlightRulesEditorTest, TheFieldsStartFromTheRules) {
  EXPECT_EQ(editor->safetyGapText(), "35.5");
  EXPECT_EQ(editor->defaultWaitText(), "300.0");
  EXPECT_EQ(editor->warningDistanceText(), "40.0");
  EXPECT_TRUE(editor->enableGeofence());
}

TEST_F(FlightRulesEditorTest, OnlyTheFirstUnreadableFieldIsReported) {
  const struct {
    const char* safeAltitude;
    const char* hover;
    const char* warning;
    const char* report;
  } cases[] = {
      {"0", "", "", "Safe altitude must be greater than 0"},
      {"20", "", "", "GoTo hover duration must be greater than 0"},
      {"20", "1", ",", "Restricted warning distance must be greater than 0"},
  };
  // Each row makes one more field readable: 20 gets past the safe altitude and 1 past the hover
  // duration, so the single report moves on to the next field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    reports.clear();
    editor->setSafetyGapText(c.safeAltitude);
    editor->setDefaultWaitText(c.hover);
    editor->setWarningDistanceText(c.warning);
    finish(editor->saveForm());
    EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport(c.report)});
  }
  // The starting rules were only handed to the notifier, never stored, so a missing row proves
  // that none of the three saves wrote anything.
  Result<std::optional<FlightRules>> stored = runTask(rulesDb->getRules());
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(stored.value().has_value());
}

TEST_F(FlightRulesEditorTest, ASaveStoresAllFourValuesAndClosesOnce) {
  QSignalSpy closing(editor.get(), &FlightRulesEditorState::closeRequested);
  editor->setSafetyGapText("12,5");
  editor->setDefaultWaitText("0.001");
  editor->setWarningDistanceText(" 55 ");
  editor->setEnableGeofence(false);
  // Both tasks are created before either is run to its end, and the page must still ask to close
  // just once.
  Task<> first = editor->saveForm();
  Task<> second = editor->saveForm();
  finish(std::move(first));
  finish(std::move(second));
  EXPECT_EQ(closing.count(), 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(rules->value().safetyGapMeters, 12.5);
  EXPECT_EQ(rules->value().defaultWaitSec, 0.001);
  EXPECT_EQ(rules->value().warningDistanceMeters, 55.0);
  EXPECT_FALSE(rules->value().enableGeofence);
}

// Numbers at the ends of the range show in exponent form; the page saves them as shown.
TEST_F(FlightRulesEditorTest, TheExponentFormsItShowsSaveUnchanged) {
  FlightRules extreme = FlightRules::defaults();
  extreme.safetyGapMeters = 1.5e21;
  extreme.warningDistanceMeters = 1e-7;
  // makeRules replaces the provider that the present editor was built on, so the editor has to go
  // first.
  editor.reset();
  makeRules(extreme);
  editor = std::make_unique<FlightRulesEditorState>(*rules, reporter);
  EXPECT_EQ(editor->safetyGapText(), "1.5e+21");
  EXPECT_EQ(editor->warningDistanceText(), "1e-7");
  QSignalSpy closing(editor.get(), &FlightRulesEditorState::closeRequested);
  // No field is touched, so the save has to read back the exponent texts that the formatter
  // produced.
  finish(editor->saveForm());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(closing.count(), 1);
  EXPECT_EQ(rules->value().safetyGapMeters, 1.5e21);
  EXPECT_EQ(rules->value().warningDistanceMeters, 1e-7);
}

TEST_F(FlightRulesEditorTest, AFailedSaveReportsWhileThePageLivesOnly) {
  refuseSaves("flight_rules");
  finish(editor->saveForm());
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Failed to save Flight rules")});
  EXPECT_EQ(rules->value().safetyGapMeters, 35.5);

  reports.clear();
  // The save is still refused here, so a report would be due. With the editor destroyed before the
  // task ends, the task must finish without it and stay silent.
  Task<> saving = editor->saveForm();
  editor.reset();
  finish(std::move(saving));
  EXPECT_TRUE(reports.empty());
}

TEST_F(FlightRulesEditorTest, ResetRefillsTheDefaultsWithoutAReport) {
  editor->setSafetyGapText("1");
  editor->setWarningDistanceText("");
  finish(editor->reset());
  EXPECT_EQ(editor->safetyGapText(), "20.0");
  EXPECT_EQ(editor->defaultWaitText(), "300.0");
  EXPECT_EQ(editor->warningDistanceText(), "40.0");
  EXPECT_FALSE(editor->enableGeofence());
  EXPECT_TRUE(reports.empty());
}

// A reset that had filled the fields before its store succeeded would show 20.0 and the geofence
// off here.
TEST_F(FlightRulesEditorTest, AFailedResetKeepsTheFields) {
  editor->setSafetyGapText("1");
  refuseSaves("flight_rules");
  finish(editor->reset());
  EXPECT_EQ(editor->safetyGapText(), "1");
  EXPECT_TRUE(editor->enableGeofence());
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Failed to reset Flight rules")});
}

}  // namespace
