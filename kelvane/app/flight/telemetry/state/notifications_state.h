#pragma once
// The pilot's notifications at the bottom centre of the flight screen: the list of
// active alerts (a model), a banner that peeks at the newest raised alert for 2 s, and
// the toggle that expands the list. The alerts come from pilotNotificationsProvider in
// its order; this object decides only what shows. The peek timer runs on the injected
// clock and is cancelled by a new peek, by expanding and by release(). Event loop only.

#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/aircraft_state/vehicle_state_providers.h"

// The notification to peek at when the list goes from previous to next: the last one of
// next whose id was not in previous; none while expanded or when next is empty.
std::optional<PilotNotification> notificationToPeek(const std::vector<PilotNotification>* previous,
                                                    const std::vector<PilotNotification>& next, bool expanded);

class PilotNotificationsState : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The notifications come with the flight screen.")
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
  // Nothing at all shows while the list is empty and not expanded.
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(bool peeking READ peeking NOTIFY changed)
  Q_PROPERTY(QString peekText READ peekText NOTIFY changed)
  // The banner's box: the level's colour at 92 % opacity (its text stays opaque).
  Q_PROPERTY(QString peekColor READ peekColor NOTIFY changed)
  Q_PROPERTY(QString peekTextColor READ peekTextColor NOTIFY changed)

 public:
  static constexpr Millis peekDuration{2000};
  enum Role { IdRole = Qt::UserRole + 1, TextRole, LevelRole, ColorRole };

  PilotNotificationsState(Holder<std::vector<PilotNotification>>* provider, Clock& clock, QObject* parent = nullptr);

  int count() const { return int(_list.size()); }
  bool expanded() const { return _expanded; }
  bool shown() const { return _expanded || !_list.empty(); }
  bool peeking() const { return _peeked.has_value(); }
  QString peekText() const { return _peeked ? QString::fromStdString(_peeked->text) : QString(); }
  QString peekColor() const;
  QString peekTextColor() const;
  Q_INVOKABLE void toggleExpanded();
  // The widget's state is its own: a widget made anew (the flight screen is built again
  // when the page over it closes) starts closed and without a banner, whatever the last
  // one left.
  Q_INVOKABLE void attach();

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void release();

 signals:
  // What shows changed: not sent for a list equal to the last (the provider sends one at
  // every status message) that raises nothing to peek at.
  void changed();

 private:
  void onList(const std::vector<PilotNotification>* previous, const std::vector<PilotNotification>& next);
  void startPeek(PilotNotification notification);

  Clock& _clock;
  std::vector<PilotNotification> _list;
  bool _expanded = false;
  std::optional<PilotNotification> _peeked;
  Timer _peekTimer;
  Subscription _subscription;
};
