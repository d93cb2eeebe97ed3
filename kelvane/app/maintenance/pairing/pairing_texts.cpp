/*
 * Supplies the pages' texts: translated ones through Qt's lookup, failures through userText,
 * converted from UTF-8.
 */
#include "kelvane/app/maintenance/pairing/pairing_texts.h"

#include <QCoreApplication>

QString pairingText(const char* context, const char* sourceText) {
  return QCoreApplication::translate(context, sourceText);
}

QString errorText(const ZeError& error) { return QString::fromStdString(userText(error)); }
