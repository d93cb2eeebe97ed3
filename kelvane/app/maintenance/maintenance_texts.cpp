/*
 * Looks page texts up through Qt's translator, which returns the source text when no translation
 * is found.
 */
#include "kelvane/app/maintenance/maintenance_texts.h"

#include <QCoreApplication>

QString maintenanceText(const char* context, const char* sourceText) {
  return QCoreApplication::translate(context, sourceText);
}
