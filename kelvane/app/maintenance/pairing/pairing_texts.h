#pragma once
// The texts the pairing and flight-data log pages' C++ state shows, in the active
// language: each is looked up in the translation context of the page that shows it
// ("RegistrationPage", "UlgScreen"); the English source is the text itself. The go-to
// command's own reports are English in every language and are not looked up.

#include <QString>

#include "common/errors/error_types.h"

QString pairingText(const char* context, const char* sourceText);

// The text of a failure as the pages show it (userText: its user message, else its
// internal one; never its stack).
QString errorText(const ZeError& error);
