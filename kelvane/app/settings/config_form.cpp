/*
 * Converts between a stored configuration and the texts of its editor. One direction prints each
 * key as text; the other tests the texts one by one, stops at the first failure, and builds the
 * new configuration only after every text has been read. The ports are compared with each other
 * last, on the finished record.
 */
#include "kelvane/app/settings/config_form.h"

#include "common/text/decimal_text.h"

#include <limits>

#include <QRegularExpression>
#include <QtGlobal>

ConfigFormTexts configFormTexts(const AppConfig& config) {
  ConfigFormTexts form;
  form.manet = config.manetAddressHex();
  form.telemetryListenPort = QString::number(config.telemetryListenPort);
  form.registratorTimeout = QString::number(config.registratorDefaultTimeout);
  form.registratorFirmwareUrl = config.registratorFirmwareUpdaterUrl;
  form.registratorUdpPort = QString::number(config.registratorUdpPort);
  form.videoGatePort = QString::number(config.videoGatePort);
  form.selectedInterface = config.networkInterfaceIp;
  form.debugLogs = config.debugLogsEnabled;
  return form;
}

std::optional<int> parseConfigInteger(const QString& text) {
  // The value is read as 64 bits so that the limit can be tested before narrowing: 2147483647
  // passes, 2147483648 gives none.
  const std::optional<int64_t> value = decimal_text::readWhole(text.toStdString());
  // The stored keys are ints: a larger value would be cut, so it does not read.
  if (!value || *value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*value);
}

ConfigFormCheck checkConfigForm(const ConfigFormTexts& form, const AppConfig& current) {
  static const QRegularExpression manetAddressRegex(QStringLiteral("^[0-9a-fA-F]{8}$"));
  // The trimmed copy is both matched and converted, so spaces around the address do no harm.
  const QString manet = form.manet.trimmed();
  if (!manetAddressRegex.match(manet).hasMatch())
    return {std::nullopt, QT_TRANSLATE_NOOP("AppConfigPage", "MANET address must be exactly 8 hex digits")};
  if (form.selectedInterface.isEmpty())
    return {std::nullopt, QT_TRANSLATE_NOOP("AppConfigPage", "Select network interface")};

  const std::optional<int> listenPort = parseConfigInteger(form.telemetryListenPort);
  if (!listenPort)
    return {std::nullopt, QT_TRANSLATE_NOOP("AppConfigPage", "Telemetry listen port is invalid")};
  const std::optional<int> timeout = parseConfigInteger(form.registratorTimeout);
  if (!timeout)
    return {std::nullopt, QT_TRANSLATE_NOOP("AppConfigPage", "Registrator timeout is invalid")};
  const std::optional<int> udpPort = parseConfigInteger(form.registratorUdpPort);
  if (!udpPort)
    return {std::nullopt, QT_TRANSLATE_NOOP("AppConfigPage", "Registrator UDP port is invalid")};
  const std::optional<int> videoGatePort = parseConfigInteger(form.videoGatePort);
  if (!videoGatePort)
    return {std::nullopt, QT_TRANSLATE_NOOP("AppConfigPage", "Video Gate port is invalid")};

  // Starting from the current record keeps the keys that the form does not show, such as the
  // language and developer mode.
  AppConfig next = current;
  // The conversion needs no success flag: the pattern has ensured eight hexadecimal digits, which
  // fit 32 bits. For example, 0000001F becomes 31.
  next.manetAddress = manet.toUInt(nullptr, 16);
  next.networkInterfaceIp = form.selectedInterface;
  next.telemetryListenPort = *listenPort;
  next.registratorDefaultTimeout = *timeout;
  next.registratorUdpPort = *udpPort;
  next.videoGatePort = *videoGatePort;
  next.registratorFirmwareUpdaterUrl = form.registratorFirmwareUrl.trimmed();
  next.debugLogsEnabled = form.debugLogs;
  // The ports as the services would bind them: in 1-65535 and no two the same.
  if (const char* portFault = next.portFault()) return {std::nullopt, portFault};
  return {std::move(next), nullptr};
}
