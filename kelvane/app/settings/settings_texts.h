#pragma once
// The texts that the settings pages' C++ state shows or reports, in the active language.
//
// Each text is looked up in the translation context of the page that shows it (the QML
// file's name, e.g. "AppConfigPage"), where the page declares it with QT_TR_NOOP so that
// the translation tools keep it. The English source is the text itself.

#include <QString>

QString settingsText(const char* context, const char* sourceText);
