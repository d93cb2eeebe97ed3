/*
 * Publishes the host's addresses as texts: each timer tick runs the lister, filters its result
 * through addressTexts and hands the new list to addData, whether or not it differs.
 */
#include "kelvane/providers/network_interfaces_provider.h"

#include <QAbstractSocket>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

NetworkInterfacesProvider::NetworkInterfacesProvider(Clock& clock, NetworkAddressLister lister, QObject* parent)
    : StreamHolder<QStringList>(parent), _lister(lister ? std::move(lister) : NetworkAddressLister(listSystemAddresses)) {
  // Without this zero-delay poll the value would stay loading until the periodic timer's first
  // tick.
  _firstPoll = clock.singleShot(Millis(0), [this] { poll(); });
  _periodicPoll = clock.periodic(pollInterval, [this] { poll(); });
}

NetworkInterfacesProvider::~NetworkInterfacesProvider() { dispose(); }

void NetworkInterfacesProvider::dispose() {
  _firstPoll.reset();
  _periodicPoll.reset();
}

QStringList NetworkInterfacesProvider::addresses() const {
  const QStringList* list = value().valueOrNull();
  return list ? *list : QStringList{};
}

void NetworkInterfacesProvider::poll() { addData(addressTexts(_lister())); }

QStringList NetworkInterfacesProvider::addressTexts(const std::optional<QList<QHostAddress>>& listing) {
  if (!listing) return {};
  QStringList texts;
  for (const QHostAddress& address : *listing) {
    const auto protocol = address.protocol();
    if (protocol != QAbstractSocket::IPv4Protocol && protocol != QAbstractSocket::IPv6Protocol) continue;
    if (address.isLoopback() || address.isLinkLocal()) continue;
    texts.append(address.toString());
  }
  texts.append(QStringLiteral("127.0.0.1"));
  return texts;
}

std::optional<QList<QHostAddress>> NetworkInterfacesProvider::listSystemAddresses() {
  QList<QHostAddress> addresses;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) addresses.append(entry.ip());
  }
  // This lister never gives nullopt: with no interfaces the list is empty, and addressTexts still
  // yields the single entry 127.0.0.1.
  return addresses;
}
