// The number fields of the configuration and flight rules editors as the pilot types into
// them on the rendered window, in English, Spanish and Arabic: what was typed is read as
// written (the point or the pilot's own decimal mark, never a mark dropped), or refused
// with the field's own error and nothing stored. A QML warning anywhere fails the test.
#include <gtest/gtest.h>

#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "kelvane/app/settings/qml/tests/settings_window_fixture.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/station/loaded_window.h"
#include "testkit/station/temp_settings.h"
#include "testkit/station/typing.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"

namespace {

class NumberFields : public SettingsWindowFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AppConfig config = AppConfig::defaults();
    config.languageCode = GetParam();
    config.networkInterfaceIp = "127.0.0.1";
    config.developerModeEnabled = true;  // the configuration editor is a developer's page
    ASSERT_NO_FATAL_FAILURE(openWindow(config, "127.0.0.1"));
    reports = container->reporter().listen([this](const UserErrorReport& r) { reported.push_back(r.message); });
  }
  void TearDown() override {
    reports.cancel();
    closeWindow();
  }

  // Focuses a field of the page, replaces its text by typing on the window's keyboard.
  void type(QObject* page, const char* name, const QString& typed) {
    auto* field = qobject_cast<QQuickItem*>(findByName(page, name));
    ASSERT_NE(field, nullptr) << name;
    field->forceActiveFocus();
    replaceFocusedText(window->window(), typed);
  }
  // Saves the page: the error reported to the pilot, or empty once the page closed after
  // storing.
  QString save(QObject* page) {
    QObject* button = findByName(page, "saveButton");
    EXPECT_NE(button, nullptr);
    if (!button) return "<no save button>";
    reported.clear();
    QMetaObject::invokeMethod(button, "clicked");
    clock.advance(Millis(0));
    spinUntil([&] { return !reported.empty() || window->depth() == 1; });
    const QString error = reported.empty() ? QString() : reported.front();
    EXPECT_EQ(window->app().snackBar().text(), reported.empty() ? window->app().snackBar().text() : error);
    if (window->depth() > 1) {
      window->app().navigator().pop();
      window->settle();
    }
    return error;
  }

  std::vector<QString> reported;  // what the pilot was told, in order
  Subscription reports;
};

struct Typed {
  const char* text;
  std::optional<double> stored;  // none: refused
};

TEST_P(NumberFields, TheFlightRulesEditorReadsADecimalAsWrittenOrRefusesItWithTheFieldsError) {
  const QString error = QCoreApplication::translate("FlightRulesPage", "%1 must be greater than 0")
                            .arg(QCoreApplication::translate("FlightRulesPage", "Safe altitude"));
  const Typed cases[] = {{"1,5", 1.5}, {"1.5", 1.5}, {"1,5,0", {}}, {"50", 50.0}, {"", {}}, {"abc", {}},
                         {"2\u066B5", 2.5}, {"1a5", {}},
                         // As the toolkit's Arabic locale writes 2.5 and 1234.5 (checked below).
                         {"\u0662\u066B\u0665", 2.5}, {"\u0661\u066C\u0662\u0663\u0664\u066B\u0665", {}}};
  ASSERT_EQ(QLocale(QStringLiteral("ar")).toString(2.5), QString::fromUtf8(cases[8].text));
  ASSERT_EQ(QLocale(QStringLiteral("ar")).toString(1234.5, 'f', 1), QString::fromUtf8(cases[9].text));
  double inForce = container->flightRulesNotifierProvider().value().safetyGapMeters;
  for (const Typed& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.text);
    QObject* page = window->push("/flight-rules");
    ASSERT_NE(page, nullptr);
    type(page, "safetyGapField", QString::fromUtf8(c.text));
    EXPECT_EQ(textOfItem(page, "safetyGapField"), QString::fromUtf8(c.text));  // nothing dropped
    const QString shown = save(page);
    if (c.stored) inForce = *c.stored;
    EXPECT_EQ(shown, c.stored ? QString() : error);
    EXPECT_EQ(container->flightRulesNotifierProvider().value().safetyGapMeters, inForce);
  }
}

// A comma followed by exactly three digits groups thousands in English: there "1,000" in
// any of the three rules is refused with the field's error, never stored as 1.0 (a pilot
// who wrote a thousand metres would get one); in Spanish and Arabic, whose comma is the
// decimal mark, it is 1.0. A comma before any other count of digits is the mark in every
// language.
TEST_P(NumberFields, ACommaBeforeThreeDigitsInARuleIsAThousandsGroupInEnglishOnly) {
  const bool english = std::string(GetParam()) == "en";
  const auto tr = [](const char* text) { return QCoreApplication::translate("FlightRulesPage", text); };
  const struct {
    const char* field;
    const char* name;
    double FlightRules::*rule;
    const char* text;
    std::optional<double> storedInEnglish, storedElsewhere;  // none: refused
  } cases[] = {
      {"safetyGapField", "Safe altitude", &FlightRules::safetyGapMeters, "1,000", {}, 1.0},
      {"defaultWaitField", "GoTo hover duration", &FlightRules::defaultWaitSec, "2,500", {}, 2.5},
      {"warningDistanceField", "Restricted warning distance", &FlightRules::warningDistanceMeters, "1,000", {}, 1.0},
      {"safetyGapField", "Safe altitude", &FlightRules::safetyGapMeters, "1,000.5", {}, {}},
      {"safetyGapField", "Safe altitude", &FlightRules::safetyGapMeters, "1,0000", 1.0, 1.0},
      {"safetyGapField", "Safe altitude", &FlightRules::safetyGapMeters, "12,25", 12.25, 12.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.field + " " + c.text);
    const std::optional<double> expected = english ? c.storedInEnglish : c.storedElsewhere;
    const double before = container->flightRulesNotifierProvider().value().*c.rule;
    QObject* page = window->push("/flight-rules");
    ASSERT_NE(page, nullptr);
    type(page, c.field, QString::fromUtf8(c.text));
    EXPECT_EQ(textOfItem(page, c.field), QString::fromUtf8(c.text));
    const QString shown = save(page);
    const QString error = english ? tr("%1: write 1000 or 1.5").arg(tr(c.name))
                                  : tr("%1 must be greater than 0").arg(tr(c.name));
    EXPECT_EQ(shown, expected ? QString() : error);
    EXPECT_EQ(container->flightRulesNotifierProvider().value().*c.rule, expected.value_or(before));
  }
}

TEST_P(NumberFields, TheConfigEditorReadsAPortAsWrittenOrRefusesItWithTheFieldsError) {
  const QString error = QCoreApplication::translate("AppConfigPage", "Telemetry listen port is invalid");
  const Typed cases[] = {{"1,5", {}}, {"1.5", {}}, {"1,5,0", {}}, {"50", 50.0}, {"", {}}, {"abc", {}},
                         {"1a5", {}}, {"14550", 14550.0},
                         // As the toolkit's Arabic locale writes 14550 without its group separator.
                         {"\u0661\u0664\u0665\u0665\u0660", 14550.0}};
  QLocale arabic(QStringLiteral("ar"));
  arabic.setNumberOptions(QLocale::OmitGroupSeparator);
  ASSERT_EQ(arabic.toString(14550), QString::fromUtf8(cases[8].text));
  int inForce = container->appConfigNotifierProvider().value().telemetryListenPort;
  for (const Typed& c : cases) {
    SCOPED_TRACE(std::string(GetParam()) + ": " + c.text);
    QObject* page = window->push("/config");
    ASSERT_NE(page, nullptr);
    clock.advance(Millis(0));  // the first interface listing
    type(page, "telemetryListenPortField", QString::fromUtf8(c.text));
    EXPECT_EQ(textOfItem(page, "telemetryListenPortField"), QString::fromUtf8(c.text));  // nothing dropped
    const QString shown = save(page);
    if (c.stored) inForce = int(*c.stored);
    EXPECT_EQ(shown, c.stored ? QString() : error);
    EXPECT_EQ(container->appConfigNotifierProvider().value().telemetryListenPort, inForce);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, NumberFields, ::testing::Values("en", "es", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
