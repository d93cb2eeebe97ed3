/*
 * Asks Qt's installed translators; without a match the source text comes back.
 */
#include "kelvane/app/settings/settings_texts.h"

#include <QCoreApplication>

QString settingsText(const char* context, const char* sourceText) {
  return QCoreApplication::translate(context, sourceText);
}
