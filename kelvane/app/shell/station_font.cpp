/*
 * Keeps one ordered list of font families and applies it in two ways: as the application's default
 * font and as substitutes for two generic family names.
 */
#include "kelvane/app/shell/station_font.h"

#include <QGuiApplication>

QStringList stationFontFamilies() {
  return {QStringLiteral("Noto Sans"),          QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Sans Symbols 2"),
          QStringLiteral("Noto Sans Symbols"),  QStringLiteral("Noto Sans Math"),   QStringLiteral("DejaVu Sans")};
}

QFont stationFont() {
  // Starting from the current application font keeps its size; only the family list is replaced.
  QFont font = QGuiApplication::font();
  font.setFamilies(stationFontFamilies());
  return font;
}

void installStationFont() {
  // The cast gives null when there is no application object or only a QCoreApplication, and then
  // no font setting is touched.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  const QStringList families = stationFontFamilies();
  // Not "monospace": a substitute there is taken for the face itself, which then is not
  // fixed-pitch.
  for (const char* generic : {"Sans", "sans-serif"}) {
    const QString name = QString::fromLatin1(generic);
    QStringList missing;
    for (const QString& family : families)
      if (!QFont::substitutes(name).contains(family)) missing << family;
    if (!missing.isEmpty()) QFont::insertSubstitutions(name, missing);
  }
  if (QGuiApplication::font().families() != families) QGuiApplication::setFont(stationFont());
}
