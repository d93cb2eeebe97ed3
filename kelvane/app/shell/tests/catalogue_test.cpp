// The shipped Spanish and Arabic catalogues hold the flight screen's texts: the map, its
// panels, the read-outs, the GoTo refusals and the flight buttons' reports, and the state objects' texts beside the QML
// ones. A text missing from a catalogue shows in English, so each is looked up in the
// compiled catalogue itself, where a missing entry reads as empty.
#include <gtest/gtest.h>

#include <QString>
#include <QTranslator>

namespace {

enum class Wording {
  translated,  // the language's own wording
  same,        // unit symbols and codes that read the same in every language
  ownInArabic, // the English wording in Spanish, Arabic's own
};

struct CatalogueCase {
  const char* context;
  const char* source;
  Wording wording;
};

// One or more texts of every area whose texts the catalogues carry.
const CatalogueCase kCases[] = {
    {"DroneScreen", "Menu", Wording::translated},
    {"DroneScreen", "Interface \"%1\" is no longer available. Please select another.", Wording::translated},
    {"GroundConfirmation", "The drone is on ground. Do you want to proceed?", Wording::translated},
    {"GroundConfirmation", "Proceed", Wording::translated},
    {"MapOverlays", "%1 m GND", Wording::translated},
    {"GeoFenceLayers", "r = ", Wording::ownInArabic},
    {"TileLayerSwitchWidget", "Street map", Wording::translated},
    {"TileLayerSwitchWidget", "OSM", Wording::same},
    {"maparea::MapViewState", "Goto failed: Drone is not armed", Wording::translated},
    {"maparea::MapViewState", "GoTo target violates geofence rules", Wording::translated},
    {"GeoFencePanel", "No geofences yet", Wording::translated},
    {"GeoFenceEditor", "Tap the map to place points", Wording::translated},
    {"TerrainPanel", "No sectors downloaded.\nTap + to select an area.", Wording::translated},
    {"AllTelemetryPanel", "All Telemetry", Wording::translated},
    {"PilotNotificationsWidget", "No active alerts", Wording::translated},
    {"TelemetryPanel", "BATTERY", Wording::translated},
    {"TelemetryPanel", "No active streams", Wording::translated},
    {"TelemetryPanel", "Throttle", Wording::translated},
    {"TelemetryWidget", "SPD", Wording::translated},
    // The box's own labels (the warning badges' codes are not translated): Spanish
    // abbreviates altitude and battery as English does.
    {"TelemetryWidget", "BAT", Wording::ownInArabic},
    {"TelemetryWidget", "ALT(%1)", Wording::ownInArabic},
    {"TelemetryWidget", "GND RNG", Wording::translated},
    {"TelemetryWidget", "ELL", Wording::translated},
    {"TelemetryWidget", "GND", Wording::translated},
    {"TelemetryWidget", "km/h", Wording::same},
    {"TelemetryWidget", "A", Wording::same},
    {"ControlsMappingPage", "Keyboard", Wording::translated},
    {"AppConfigPage", "Video Gate", Wording::translated},
    {"FlightControls", "No drone registered", Wording::translated},
    {"FlightControls", "Failed to arm drone", Wording::translated},
    {"ParameterSettingsDialog", "Must be a whole number", Wording::translated},
    {"OnscreenKeyboard", "The on-screen keyboard cannot be shown: Qt Virtual Keyboard is not installed.",
     Wording::translated},
    // A state object's text that an earlier catalogue already held must survive updates.
    {"ParameterSettingsDialog", "Invalid number", Wording::translated},
    // The reports made outside the screens and the log page's level chips.
    {"MainApplication", "Failed to write the log file", Wording::translated},
    {"ServiceManager", "Network is down", Wording::translated},
    {"ServiceManager", "Failed to initialize", Wording::translated},
    {"ServiceManager", "Network is up: %1", Wording::translated},
    {"ServiceManager", "The stored settings could not be read; the default settings are used until settings are saved",
     Wording::translated},
    {"ServiceManager",
     "The stored data could not be read and was set aside as %1; settings, paired aircraft and fences start anew.",
     Wording::translated},
    {"ServiceManager", "The link key of drone %1 cannot be read; pair the drone again", Wording::translated},
    {"LogsPage", "DEBUG", Wording::translated},
    {"LogsPage", "WARNING", Wording::translated},
    {"LogExportNotifier", "Log export failed", Wording::translated},
    {"UserReporter", " Reason: ", Wording::translated},
};

class Catalogue : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/kelvane_") + QString::fromLatin1(GetParam()) +
                                QStringLiteral(".qm")));
  }
  QTranslator translator;
};

TEST_P(Catalogue, HoldsTheFlightScreenTexts) {
  for (const CatalogueCase& c : kCases) {
    SCOPED_TRACE(std::string(c.context) + " / " + c.source);
    const QString source = QString::fromUtf8(c.source);
    const QString text = translator.translate(c.context, c.source);
    ASSERT_FALSE(text.isEmpty()) << "missing from the catalogue";
    if (c.wording == Wording::same || (c.wording == Wording::ownInArabic && qstrcmp(GetParam(), "ar") != 0)) {
      EXPECT_EQ(text, source);
    } else {
      EXPECT_NE(text, source);
    }
    if (source.contains(u"%1")) {
      EXPECT_TRUE(text.contains(u"%1"));
    }
    EXPECT_EQ(text.count(u'\n'), source.count(u'\n'));
  }
}

// The counted texts take the language's plural form: one in English and Spanish, the
// six of Arabic (none, one, two, a few, many, and the hundreds), each with its count
// where the form needs one.
TEST(CountedTexts, TakeThePluralFormOfTheirCount) {
  const struct {
    const char* language;
    int count;
    const char* shown;
  } cases[] = {
      {"en", 1, "1 terrain tile"},       {"en", 2, "2 terrain tiles"},          {"en", 0, "0 terrain tiles"},
      {"es", 1, "1 tesela de terreno"},  {"es", 5, "5 teselas de terreno"},
      {"ar", 0, "0 مربعات تضاريس"},     {"ar", 1, "مربع تضاريس واحد"},      {"ar", 2, "مربعا تضاريس"},
      {"ar", 3, "3 مربعات تضاريس"},     {"ar", 11, "11 مربعًا للتضاريس"},   {"ar", 100, "100 مربع تضاريس"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/kelvane_%1.qm").arg(QLatin1String(c.language))));
    QString text = translator.translate("TerrainPanel", "%n terrain tiles", nullptr, c.count);
    text.replace(QLatin1String("%n"), QString::number(c.count));
    EXPECT_EQ(text, QString::fromUtf8(c.shown));
    QString map = translator.translate("TerrainPanel", "%n map tiles", nullptr, c.count);
    EXPECT_FALSE(map.isEmpty());
  }
  const struct {
    const char* language;
    int count;
    const char* shown;
  } unreadable[] = {
      {"en", 1, "1 geofence could not be read"},        {"en", 2, "2 geofences could not be read"},
      {"es", 1, "No se pudo leer 1 geocerca"},          {"es", 3, "No se pudieron leer 3 geocercas"},
      {"ar", 1, "تعذّرت قراءة سياج جغرافي واحد"},      {"ar", 2, "تعذّرت قراءة سياجين جغرافيين"},
      {"ar", 3, "تعذّرت قراءة 3 سياجات جغرافية"},      {"ar", 11, "تعذّرت قراءة 11 سياجًا جغرافيًا"},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/kelvane_%1.qm").arg(QLatin1String(c.language))));
    QString text = translator.translate("GeoFencePanel", "%n geofences could not be read", nullptr, c.count);
    text.replace(QLatin1String("%n"), QString::number(c.count));
    EXPECT_EQ(text, QString::fromUtf8(c.shown));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, Catalogue, ::testing::Values("es", "ar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
