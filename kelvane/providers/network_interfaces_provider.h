#pragma once
// networkInterfacesProvider: the host's interface addresses as texts, polled.
//
// The value is an AsyncValue of the address list: loading until the first listing,
// then a new list at every poll (equal or not: watchers compare contents themselves).
// The first listing is taken in the turn after the holder is made (its first read), then
// one every 2 s while it lives; destroying (or dispose()) cancels the timers, and no
// listing is published after that.
//
// A listing holds the IPv4 and IPv6 addresses of every interface in the platform's order,
// loopback and link-local addresses left out, followed by "127.0.0.1". A listing that
// fails gives the empty list (without "127.0.0.1").

#include <functional>
#include <optional>

#include <QHostAddress>
#include <QList>
#include <QStringList>

#include "kelvane/providers/state_holder.h"
#include "common/time/monotonic_clock.h"

// Every address of every interface in the platform's order, or none when listing failed.
using NetworkAddressLister = std::function<std::optional<QList<QHostAddress>>()>;

class NetworkInterfacesProvider : public StreamHolder<QStringList> {
  Q_OBJECT
  Q_PROPERTY(QStringList addresses READ addresses NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)

 public:
  static constexpr Millis pollInterval{2000};

  // An empty lister is the system's (QNetworkInterface).
  explicit NetworkInterfacesProvider(Clock& clock, NetworkAddressLister lister = {}, QObject* parent = nullptr);
  ~NetworkInterfacesProvider() override;

  // The last list (empty until the first).
  QStringList addresses() const;
  bool loading() const { return value().isLoading(); }

  // Stops polling for good.
  void dispose();

  // The address texts of one listing, by the rules above.
  static QStringList addressTexts(const std::optional<QList<QHostAddress>>& listing);
  // The platform's listing: the addresses of QNetworkInterface::allInterfaces in order.
  static std::optional<QList<QHostAddress>> listSystemAddresses();

 private:
  void poll();

  NetworkAddressLister _lister;
  Timer _firstPoll;
  Timer _periodicPoll;
};
