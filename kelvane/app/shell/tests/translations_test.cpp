// The screens' texts against the shipped catalogues, read from their .ts sources: per
// language, the entries whose wording is still the English one (empty, unfinished or
// the same as the source) are exactly the short list of texts that read the same in
// that language (units, codes, and the few the screens keep the same in every
// language); every literal text in the screens' QML that is not marked for translation
// is one of those too; and the flight screen's labels made in C++ are in the catalogues.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFont>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <map>
#include <set>

#include "kelvane/app/shell/station_font.h"
#include "testkit/station/drawn_texts.h"

namespace {

struct Entry {
  QString context;
  QString source;
  QString translation;
  bool finished = true;
};

std::vector<Entry> readCatalogue(const QString& path) {
  std::vector<Entry> out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  QXmlStreamReader xml(&file);
  QString context;
  Entry entry;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    if (name == u"name") {
      context = xml.readElementText();
    } else if (name == u"message") {
      entry = Entry{context, {}, {}, true};
    } else if (name == u"source") {
      entry.source = xml.readElementText();
    } else if (name == u"translation") {
      const auto type = xml.attributes().value(QLatin1String("type"));
      entry.finished = type.isEmpty();
      // A counted text's plural forms, joined.
      entry.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
      out.push_back(entry);
    }
  }
  EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  return out;
}

QString catalogue(const char* language) {
  return QStringLiteral(KELVANE_SOURCE_DIR "/kelvane/app/shell/i18n/kelvane_%1.ts").arg(QLatin1String(language));
}

using Texts = std::set<std::pair<QString, QString>>;  // (context, source)

// Texts whose wording in the language is the English one.
const std::map<std::string, Texts> kSameWording = {
    {"es",
     {
         // Units and codes.
         {"TelemetryWidget", "km/h"}, {"TelemetryWidget", "m/s"}, {"TelemetryWidget", "m"},
         {"TelemetryWidget", "A"}, {"TileLayerSwitchWidget", "OSM"},
         {"TerrainPanel", "% · "},
         // Spanish wording that happens to be the English one (the box's abbreviations of
         // battery and altitude among them).
         {"TelemetryWidget", "BAT"}, {"TelemetryWidget", "ALT(%1)"},
         {"TileLayerSwitchWidget", "SAT"}, {"GeoFenceEditor", "Lat: "}, {"GeoFenceEditor", "Lon: "},
         {"TelemetryPanel", "Motor %1"}, {"GeoFenceLayers", "r = "},
         {"LogsPage", "INFO"}, {"LogsPage", "ERROR"},
     }},
    {"ar",
     {
         {"TelemetryWidget", "km/h"}, {"TelemetryWidget", "m/s"}, {"TelemetryWidget", "m"},
         {"TelemetryWidget", "A"}, {"TileLayerSwitchWidget", "OSM"},
         {"TerrainPanel", "% · "},
     }},
};

std::string listed(const Texts& texts) {
  std::string out;
  for (const auto& [context, source] : texts) out += "\n  " + context.toStdString() + " / \"" + source.toStdString() + "\"";
  return out;
}

class CatalogueSource : public ::testing::TestWithParam<const char*> {};

TEST_P(CatalogueSource, LeavesInEnglishOnlyTheTextsThatReadTheSame) {
  const std::vector<Entry> entries = readCatalogue(catalogue(GetParam()));
  ASSERT_FALSE(entries.empty());
  Texts english;
  for (const Entry& e : entries)
    if (!e.finished || e.translation.isEmpty() || e.translation == e.source) english.insert({e.context, e.source});
  const Texts& expected = kSameWording.at(GetParam());
  Texts unexpected, stale;
  std::set_difference(english.begin(), english.end(), expected.begin(), expected.end(),
                      std::inserter(unexpected, unexpected.end()));
  std::set_difference(expected.begin(), expected.end(), english.begin(), english.end(),
                      std::inserter(stale, stale.end()));
  EXPECT_TRUE(unexpected.empty()) << "untranslated:" << listed(unexpected);
  EXPECT_TRUE(stale.empty()) << "listed as the same but translated or gone:" << listed(stale);
}

INSTANTIATE_TEST_SUITE_P(Languages, CatalogueSource, ::testing::Values("es", "ar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The flight screen's labels that its C++ makes, found by a part of their source text in
// any context: translatable, and worded in Arabic.
class FlightLabelCatalogue : public ::testing::TestWithParam<const char*> {};

TEST_P(FlightLabelCatalogue, HoldsTheLabelsMadeInCpp) {
  const std::vector<Entry> entries = readCatalogue(catalogue(GetParam()));
  for (const char* part : {"r = ", "m GND"}) {
    SCOPED_TRACE(part);
    bool found = false;
    for (const Entry& e : entries)
      if (e.source.contains(QString::fromUtf8(part)) && e.finished && !e.translation.isEmpty() &&
          (std::string(GetParam()) != "ar" || e.translation != e.source))
        found = true;
    EXPECT_TRUE(found) << "no translated catalogue entry holds \"" << part << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, FlightLabelCatalogue, ::testing::Values("es", "ar"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The literal texts in the screens' QML that are not marked for translation: each reads
// the same in every language (a version, units, status codes the screens keep).
TEST(ScreenTexts, TheQmlShowsNoUnmarkedTextBeyondTheOnesThatReadTheSame) {
  const std::set<QString> same = {" fps", " ms", "v0.0.2-g4dad2a47", "ARM", "AIR", "NAME", "Hide", "MiB", "H"};
  // A text property and its expression; the expression's translated calls are dropped,
  // and a call left open on the line is a translated text that goes on.
  static const QRegularExpression property(
      QStringLiteral(R"(^\s*(text|title|placeholderText|label|unit|subtitle|tip|caption|ToolTip\.text)\s*:\s*(.*)$)"));
  static const QRegularExpression translated(
      QStringLiteral(R"((qsTr|qsTranslate|QT_TR_NOOP|QT_TRANSLATE_NOOP)\s*\((?:[^()]|\([^()]*\))*\))"));
  static const QRegularExpression openCall(QStringLiteral(R"((qsTr|qsTranslate|QT_TR_NOOP|QT_TRANSLATE_NOOP)\s*\(.*$)"));
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  static const QRegularExpression notWords(QStringLiteral(R"(\\u[0-9A-Fa-f]{4}|&[a-z]+;)"));
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
  static const QRegularExpression paletteGroup(QStringLiteral(R"(^\s*palette\s*\{)"));
  QStringList unmarked;
  int files = 0;
  QDirIterator it(QStringLiteral(KELVANE_SOURCE_DIR "/kelvane/app"), {QStringLiteral("*.qml")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QLatin1String("/tests/"))) continue;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ++files;
    int number = 0;
    int paletteDepth = 0;  // inside a palette group, "text" is a colour role
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
      ++number;
      if (paletteDepth > 0 || paletteGroup.match(line).hasMatch()) {
        paletteDepth += int(line.count(u'{')) - int(line.count(u'}'));
        continue;
      }
      const QRegularExpressionMatch m = property.match(line);
      if (!m.hasMatch()) continue;
      QString expression = m.captured(2);
      expression.remove(translated).remove(openCall);
      for (auto lit = literal.globalMatch(expression); lit.hasNext();) {
        QString text = lit.next().captured(1);
        if (!QString(text).remove(notWords).contains(letter) || same.count(text)) continue;
        unmarked << QStringLiteral("%1:%2: \"%3\"").arg(path.mid(path.indexOf(QLatin1String("kelvane/app")))).arg(number).arg(text);
      }
    }
  }
  EXPECT_GT(files, 20);
  EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(u'\n').toStdString();
}

// Every text of the three catalogues, the English sources and the Spanish and Arabic
// wordings, draws in the station's typeface in the weights and the slant the screens use:
// no character falls to the missing-glyph box on a machine set up by install-deps.sh.
TEST(ScreenTexts, EveryCatalogueTextDrawsInTheStationsTypeface) {
  installStationFont();
  QFont regular = stationFont();
  regular.setPixelSize(14);
  QFont bold = regular;
  bold.setWeight(QFont::DemiBold);
  QFont heavy = regular;
  heavy.setWeight(QFont::Bold);
  QFont italic = regular;
  italic.setItalic(true);
  const std::pair<const char*, QFont> faces[] = {{"regular", regular}, {"600", bold}, {"700", heavy}, {"italic", italic}};
  // The controls mapping page's hints draw their gamepad mark as the detect buttons'
  // icon, never as a character (ControlsMappingPage's HintText).
  const QString gamepadMark = QString::fromUtf8("\U0001F3AE");
  QStringList missing;
  int texts = 0;
  for (const char* language : {"es", "ar", "en"}) {
    const std::vector<Entry> entries = readCatalogue(catalogue(language));
    ASSERT_FALSE(entries.empty()) << language;
    for (const Entry& e : entries) {
      for (const QString& text : {e.source, e.translation}) {
        ++texts;
        for (const auto& [face, font] : faces) {
          const QString lacking = charactersWithoutGlyph(QString(text).remove(gamepadMark), font);
          if (!lacking.isEmpty())
            missing << QStringLiteral("%1 %2 (%3): \"%4\" lacks \"%5\"").arg(QLatin1String(language), e.context,
                                                                            QLatin1String(face), text, lacking);
        }
      }
    }
  }
  EXPECT_GT(texts, 1000);
  EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

}  // namespace
