#pragma once
// The active language of the screens.
//
// The screens exist in Arabic, English and Spanish (offered in that order). The language
// is the configuration's language code, or, when it is empty, the first of the system's
// preferred languages whose language code is one of the three; when nothing matches,
// Arabic, the first of them. English is the source text of every screen; Spanish and
// Arabic come from the compiled translations shipped as resources (":/i18n/").
// Arabic lays the screens out right to left.
//
// Numbers are never localised: the process runs with the C locale's point decimals and
// Latin digits whatever the language.

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/state_holder.h"

class QQmlEngine;
class QTranslator;

// The supported language codes in their order of offer: "ar", "en", "es".
const QStringList& supportedLanguages();

// A language tag's language code ("es-MX" and "es_MX" give "es"), lower case, with a
// deprecated ISO 639 code replaced by its current one ("iw" gives "he", "in" "id").
QString languageCodeOf(const QString& languageTag);

// The language to show: see the header comment. The configured code empty means "follow
// the system".
QString resolveLanguage(const QString& configuredCode, const QStringList& systemLanguages);

// Makes the C locale the process's default (see the header comment). ShellLocalization
// does at every change; whatever is made before it and reads the default calls it first.
void useStationLocale();

// The configuration's language code alone (empty: follow the system); notifies only when
// the code changes, not on other configuration changes.
class LocaleProvider : public SelectionHolder<QString> {
  Q_OBJECT
  Q_PROPERTY(QString value READ value NOTIFY changed)

 public:
  explicit LocaleProvider(AppConfigNotifierProvider& config, QObject* parent = nullptr);
};

// Follows a language-code holder: installs the translation of the resolved language into
// the application, sets the layout direction and retranslates the engine's texts. Lives
// on the event loop; removes its translation when destroyed.
class ShellLocalization : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)

 public:
  using SystemLanguages = std::function<QStringList()>;

  // systemLanguages empty: the operating system's preferred languages.
  ShellLocalization(Holder<QString>& languageCode, SystemLanguages systemLanguages = {}, QObject* parent = nullptr);
  ~ShellLocalization() override;

  // The engine retranslated at every change (none: no engine).
  void setEngine(QQmlEngine* engine);

  const QString& language() const { return _language; }
  bool rightToLeft() const { return _language == QLatin1String("ar"); }

 signals:
  void languageChanged();

 private:
  void apply(const QString& configuredCode);

  SystemLanguages _systemLanguages;
  QString _language;
  std::unique_ptr<QTranslator> _translator;
  QQmlEngine* _engine = nullptr;
  Subscription _subscription;
};
