#pragma once
// The configuration editor's form: the texts it shows for a configuration, and the check
// of the edited texts into a new configuration.

#include <optional>

#include <QString>

#include "kelvane/storage/entities/app_config.h"

struct ConfigFormTexts {
  QString manet;  // eight upper-case hexadecimal digits
  QString telemetryListenPort;
  QString registratorTimeout;
  QString registratorFirmwareUrl;
  QString registratorUdpPort;
  QString videoGatePort;
  QString selectedInterface;  // empty: none selected
  bool debugLogs = false;

  bool operator==(const ConfigFormTexts&) const = default;
};

// The form as a configuration fills it.
ConfigFormTexts configFormTexts(const AppConfig& config);

// The outcome of a check: the new configuration, or the first failure's English text
// (the report's source text, translated when it is shown).
struct ConfigFormCheck {
  std::optional<AppConfig> config;
  const char* failure = nullptr;
};

// The checks in their order: the MANET address (trimmed, exactly eight hexadecimal
// digits), the interface, then the telemetry listen port, the registrator time-out, the
// registrator UDP port and the video gate port (trimmed, digits only, a value that fits
// the stored integer), then the ports as the services bind them (AppConfig::portFault:
// each in 1-65535, no two equal; the failure names the port or both ports). The new
// configuration is `current` with the form's keys replaced; every other key keeps its
// current value. Whether the form passes depends on the form alone.
ConfigFormCheck checkConfigForm(const ConfigFormTexts& form, const AppConfig& current);

// A trimmed run of decimal digits whose value fits an int (the station's rule for a
// whole number, common/text/decimal_text.h); none otherwise: a decimal mark, a letter or
// a space inside makes the text no number, never a shorter one ("1,5" is not 15). The
// page keeps what the pilot typed for it to read.
std::optional<int> parseConfigInteger(const QString& text);
