/*
 * Resolves language tags to a supported code and keeps the installed translator, the layout
 * direction and the engine's texts in step with it. ShellLocalization applies the holder's current
 * value in its constructor, then subscribes, so a language is set from the start. Each later value
 * goes through the same apply, which swaps the translator first, updates the engine next and emits
 * languageChanged last, when listeners can already read the new state.
 */
#include "kelvane/app/shell/localization.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTranslator>

#include "common/logger/logger.h"

namespace {

// The deprecated two- and three-letter language subtags of the IANA registry that the
// toolkit's locale resolution replaces before matching.
struct Replacement {
  const char* deprecated;
  const char* current;
};
// Searched with a code already cut and lower-cased, so the entries on the left must be lower case
// and carry no region. A replacement is not looked up again.
constexpr Replacement kDeprecatedLanguageCodes[] = {
    {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},   {"aam", "aas"},
    {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"}, {"bjd", "drl"}, {"ccq", "rki"},
    {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"},
    {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"},
    {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"}, {"koj", "kwv"},
    {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"}, {"kzj", "dtp"},
    {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mst", "mry"}, {"mwj", "vaj"},
    {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"},
    {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"},
    {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"}, {"thx", "oyb"},
    {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"}, {"tne", "kak"}, {"tsf", "taj"},
    {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"},
    {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
};

}  // namespace

const QStringList& supportedLanguages() {
  static const QStringList languages{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("es")};
  return languages;
}

// Trims, cuts at the first separator, lower-cases, then replaces: " IW_il" becomes "IW", "iw" and
// finally "he". An empty tag, or one that starts with a separator, gives an empty code, which
// matches no supported language.
QString languageCodeOf(const QString& languageTag) {
  QString code = languageTag.trimmed();
  const qsizetype cut = code.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
  if (cut >= 0) code.truncate(cut);
  code = code.toLower();
  for (const Replacement& r : kDeprecatedLanguageCodes) {
    if (code == QLatin1String(r.deprecated)) return QString::fromLatin1(r.current);
  }
  return code;
}

QString resolveLanguage(const QString& configuredCode, const QStringList& systemLanguages) {
  // A configured code takes the place of the whole system list: "fr" with a system list of "es-MX"
  // gives "ar", not "es".
  const QStringList requested = configuredCode.isEmpty() ? systemLanguages : QStringList{configuredCode};
  for (const QString& tag : requested) {
    const QString code = languageCodeOf(tag);
    if (supportedLanguages().contains(code)) return code;
  }
  return supportedLanguages().first();
}

void useStationLocale() {
  // The language changes the texts only: numbers keep point decimals and Latin digits.
  QLocale::setDefault(QLocale::c());
}

LocaleProvider::LocaleProvider(AppConfigNotifierProvider& config, QObject* parent)
    : SelectionHolder<QString>(
          config, [](const AppConfig& c) { return c.languageCode; }, parent) {}

ShellLocalization::ShellLocalization(Holder<QString>& languageCode, SystemLanguages systemLanguages, QObject* parent)
    : QObject(parent), _systemLanguages(std::move(systemLanguages)) {
  if (!_systemLanguages) _systemLanguages = [] { return QLocale::system().uiLanguages(); };
  apply(languageCode.value());
  _subscription = languageCode.listen([this](const QString&, const QString& next) { apply(next); });
}

ShellLocalization::~ShellLocalization() {
  // Cancelled first, so that no change of the code calls apply on an object being destroyed.
  _subscription.cancel();
  if (_translator) QCoreApplication::removeTranslator(_translator.get());
}

void ShellLocalization::setEngine(QQmlEngine* engine) {
  // The pointer is borrowed and unguarded: the engine must outlive this object's use of it, or be
  // cleared with a null one.
  _engine = engine;
  if (_engine) _engine->setUiLanguage(_language);
}

void ShellLocalization::apply(const QString& configuredCode) {
  const QString language = resolveLanguage(configuredCode, _systemLanguages());
  // Compares resolved languages, so a change from "es" to "es-MX" does nothing. The first call
  // gets past this, as _language is still empty and the resolved code never is.
  if (language == _language) return;
  if (_translator) {
    // Taken out of the application while it still exists, then freed. If the load below fails, no
    // translator of ours stays installed and the texts fall back to their source strings.
    QCoreApplication::removeTranslator(_translator.get());
    _translator.reset();
  }
  {
    // English too: its catalogue holds the plural forms of the source texts.
    auto translator = std::make_unique<QTranslator>();
    const QString file = QStringLiteral(":/i18n/kelvane_") + language + QStringLiteral(".qm");
    if (translator->load(file)) {
      QCoreApplication::installTranslator(translator.get());
      _translator = std::move(translator);
    } else {
      logError("Failed to load the translation " + file.toStdString());
    }
  }
  _language = language;
  useStationLocale();
  // A plain QCoreApplication has no layout direction to set. rightToLeft() reads _language, which
  // must therefore already hold the new code.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setLayoutDirection(rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  }
  if (_engine) {
    _engine->setUiLanguage(_language);
    // Comes after the translator is installed, because the re-evaluated bindings look their texts
    // up through it.
    _engine->retranslate();
  }
  emit languageChanged();
}
