/*
 * Copies the provider's alerts into a model and picks at most one at a time for a short banner.
 * Each list, the first included, passes through one handler that updates the rows, then looks for
 * a new alert, then notifies once for both. The banner ends by its timer, by expanding or by
 * attaching anew.
 */
#include "kelvane/app/flight/telemetry/state/notifications_state.h"

#include <algorithm>

std::optional<PilotNotification> notificationToPeek(const std::vector<PilotNotification>* previous,
                                                    const std::vector<PilotNotification>& next, bool expanded) {
  if (expanded || next.empty()) return std::nullopt;
  // Searches from the back: from {A} to {A, B, C} it returns C, and B gets no banner. Only the id
  // counts, so an alert whose text or level changed is not peeked at again.
  for (auto it = next.rbegin(); it != next.rend(); ++it) {
    const bool known = previous && std::any_of(previous->begin(), previous->end(),
                                               [&](const PilotNotification& p) { return p.id == it->id; });
    if (!known) return *it;
  }
  return std::nullopt;
}

PilotNotificationsState::PilotNotificationsState(Holder<std::vector<PilotNotification>>* provider, Clock& clock, QObject* parent)
    : QAbstractListModel(parent), _clock(clock) {
  if (!provider) return;
  // With no previous list every alert counts as new, so the last one already active is peeked at.
  onList(nullptr, provider->value());
  _subscription = provider->listen([this](const auto& previous, const auto& next) { onList(&previous, next); });
}

void PilotNotificationsState::onList(const std::vector<PilotNotification>* previous,
                                     const std::vector<PilotNotification>& next) {
  // The provider hands over a new list at every status message (50 a second in flight),
  // mostly equal to the last: only a list that differs, or a new peek, changes what
  // shows, so only those notify (each notification re-evaluates the widget's bindings).
  bool differs = false;
  if (next != _list) {
    beginResetModel();
    _list = next;
    endResetModel();
    differs = true;
  }
  if (auto peek = notificationToPeek(previous, next, _expanded)) {
    startPeek(std::move(*peek));
    differs = true;
  }
  if (differs) emit changed();
}

void PilotNotificationsState::startPeek(PilotNotification notification) {
  // Cancels the running timer so it cannot close the new banner early: one raised 1.5 s after
  // another stays until 3.5 s, not 2 s.
  _peekTimer.reset();
  _peeked = std::move(notification);
  _peekTimer = _clock.singleShot(peekDuration, [this] {
    _peeked.reset();
    emit changed();
  });
}

void PilotNotificationsState::toggleExpanded() {
  _expanded = !_expanded;
  // Collapsing does not bring the banner back.
  if (_expanded) {
    _peekTimer.reset();
    _peeked.reset();
  }
  emit changed();
}

// The list is kept, and alerts already in it raise no banner here.
void PilotNotificationsState::attach() {
  _expanded = false;
  _peekTimer.reset();
  _peeked.reset();
  emit changed();
}

QString PilotNotificationsState::peekColor() const {
  if (!_peeked) return QString();
  constexpr uint32_t kAlpha92 = 0xEB;  // 0.92 x 255, rounded
  // Replaces the colour's own alpha: 0xFF112233 becomes 0xEB112233.
  return QString::fromStdString(colorText((pilotNotificationColor(_peeked->level) & 0x00FFFFFFu) | (kAlpha92 << 24)));
}

QString PilotNotificationsState::peekTextColor() const {
  const bool dark = !_peeked || _peeked->level == PilotNotificationLevel::mid || _peeked->level == PilotNotificationLevel::max;
  return dark ? QStringLiteral("#FFFFFFFF") : QStringLiteral("#FF000000");
}

QVariant PilotNotificationsState::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const PilotNotification& n = _list[size_t(index.row())];
  switch (role) {
    case IdRole: return QString::fromStdString(n.id);
    case TextRole: return QString::fromStdString(n.text);
    case LevelRole: return int(n.level);
    case ColorRole: return QString::fromStdString(colorText(pilotNotificationColor(n.level)));
    default: return {};
  }
}

QHash<int, QByteArray> PilotNotificationsState::roleNames() const {
  return {{IdRole, "notificationId"}, {TextRole, "text"}, {LevelRole, "level"}, {ColorRole, "levelColor"}};
}

void PilotNotificationsState::release() {
  _subscription = Subscription();
  // The timer goes too, since its callback would still emit changed() after the release.
  _peekTimer.reset();
}
