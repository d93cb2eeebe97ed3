/*
 * Links the geo-fence notifiers to the panel: provider changes flow in through refresh(), and the
 * panel's actions flow out as calls on the notifiers. refresh() copies the listed fences into one
 * row model and the edited polygon's points into the other, then emits changed(), while the
 * editor's getters read the edited fence whenever QML asks. Actions leave the models alone, so
 * rows change only once a provider reports back. Row numbers from QML refer to the model's copy
 * and are checked against it before use.
 */
#include "kelvane/app/map/panels/geo_fence_panel_state.h"

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>

#include "kelvane/app/map/map_state/fence_geometry/fence_layer_rules.h"

namespace mappanels {

namespace {

// Must match the context name in the catalogues; under another name QCoreApplication::translate
// returns the English source text and QTranslator::translate nothing.
constexpr const char* kLabelContext = "GeoFencePanel";
// The order counts: zoneLabels() passes entry 0 as its first label and entry 1 as its second.
constexpr const char* kLabelSources[] = {"Allowed zone", "Restricted zone"};

// Both labels in every language the station ships a catalogue of (the shell's compiled
// translations, ":/i18n/kelvane_<language>.qm"): a fence named automatically while the
// station ran in one of them keeps an automatic name in the others. Read once; the
// catalogues are resources and do not change while the station runs.
const std::vector<std::string>& labelsOfEveryLanguage() {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    const QString folder = QStringLiteral(":/i18n/");
    for (const QString& file : QDir(folder).entryList({QStringLiteral("kelvane_*.qm")}, QDir::Files)) {
      // Asked directly and never installed in the application, so reading the other languages does
      // not change the one on screen.
      QTranslator catalogue;
      if (!catalogue.load(folder + file)) continue;
      for (const char* source : kLabelSources) {
        const QString label = catalogue.translate(kLabelContext, source);
        // A catalogue without this text yields an empty string, which must not enter the list as a
        // label.
        if (!label.isEmpty()) out.push_back(label.toStdString());
      }
    }
    return out;
  }();
  return labels;
}

// The zone types' labels as the panel shows them, for the automatic names it gives.
ZoneLabels zoneLabels() {
  // The first two labels are looked up on each call and so follow the current language; the third
  // member is the cached list.
  return {QCoreApplication::translate(kLabelContext, kLabelSources[0]).toStdString(),
          QCoreApplication::translate(kLabelContext, kLabelSources[1]).toStdString(), labelsOfEveryLanguage()};
}

}  // namespace

QVariant FenceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const size_t row = size_t(index.row());
  // Unreadable rows follow the readable ones: with 3 fences and 2 unreadable rows, row 4 reads
  // _unreadable[4 - 3], the second of them.
  if (row >= _fences.size()) {
    const UnreadableGeoFence& u = _unreadable[row - _fences.size()];
    switch (role) {
      case NameRole: return u.name ? QString::fromStdString(*u.name) : QString();
      case RestrictedRole: return false;
      case HasGeometryRole: return false;
      case UnreadableRole: return true;
      case FenceIdRole: return qlonglong(u.fenceId);
    }
    return {};
  }
  const GeoFence& f = _fences[row];
  switch (role) {
    case NameRole: return QString::fromStdString(f.name());
    case RestrictedRole: return f.type() == ZoneType::restricted;
    case HasGeometryRole: return f.hasGeometry();
    case UnreadableRole: return false;
    case FenceIdRole: return qlonglong(f.id());
  }
  return {};
}

QHash<int, QByteArray> FenceListModel::roleNames() const {
  return {{NameRole, "name"},
          {RestrictedRole, "restricted"},
          {HasGeometryRole, "hasGeometry"},
          {UnreadableRole, "unreadable"},
          {FenceIdRole, "fenceId"}};
}

int64_t FenceListModel::fenceIdAt(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  const size_t r = size_t(row);
  return r < _fences.size() ? _fences[r].id() : _unreadable[r - _fences.size()].fenceId;
}

void FenceListModel::reset(std::vector<GeoFence> fences, std::vector<UnreadableGeoFence> unreadable) {
  beginResetModel();
  _fences = std::move(fences);
  _unreadable = std::move(unreadable);
  endResetModel();
}

QVariant FencePointModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(_points.size())) return {};
  const LatLng& p = _points[size_t(index.row())];
  switch (role) {
    case NumberRole: return index.row() + 1;
    // Fixed notation keeps the digits steady and avoids exponents near zero: 47.5 reads
    // "47.500000".
    case LatitudeRole: return QString::number(p.latitude, 'f', 6);
    case LongitudeRole: return QString::number(p.longitude, 'f', 6);
  }
  return {};
}

QHash<int, QByteArray> FencePointModel::roleNames() const {
  return {{NumberRole, "number"}, {LatitudeRole, "latitude"}, {LongitudeRole, "longitude"}};
}

void FencePointModel::reset(std::vector<LatLng> points) {
  // refresh() also runs for changes that leave the polygon alone, such as a new name; without this
  // check each of them would reset the point list's view.
  if (points == _points) return;
  beginResetModel();
  _points = std::move(points);
  endResetModel();
}

GeoFencePanelState::GeoFencePanelState(GeoFenceProviders* fences, QObject* parent)
    : QObject(parent), _fences(fences), _list(this), _points(this) {
  if (_fences) {
    _subscriptions.push_back(_fences->geoFenceListProvider().listen([this](const auto&, const auto&) { refresh(); }));
    _subscriptions.push_back(_fences->geoFenceEditingProvider().listen([this](const auto&, const auto&) { refresh(); }));
    _subscriptions.push_back(_fences->geoFenceDrawingModeProvider().listen([this](const auto&, const auto&) { refresh(); }));
    _subscriptions.push_back(_fences->circleDrawingCenterProvider().listen([this](const auto&, const auto&) { refresh(); }));
  }
  // Fills the models from what the providers hold now, or leaves them empty when there are none.
  refresh();
}

// Listeners go first, then the pointer; the last refresh() then runs without providers, emptying
// both models and making QML bindings read blank values.
void GeoFencePanelState::release() {
  _subscriptions.clear();
  _fences = nullptr;
  refresh();
}

// The pointer leads into the provider's current value: use it at once, and fetch it again after a
// call that may change the edited fence.
const GeoFence* GeoFencePanelState::edited() const {
  if (!_fences) return nullptr;
  const auto& e = _fences->geoFenceEditingProvider().value();
  return e ? &*e : nullptr;
}

void GeoFencePanelState::refresh() {
  if (_fences) {
    const GeoFenceList& listed = _fences->geoFenceListProvider().value();
    _list.reset(std::vector<GeoFence>(listed), listed.unreadable);
  } else {
    _list.reset({}, {});
  }
  const GeoFence* e = edited();
  // With no edited fence, or one without a polygon, the point list is emptied.
  _points.reset(e && e->polygon() ? e->polygon()->points() : std::vector<LatLng>{});
  // Comes after both resets, so count and pointCount are already the new ones when QML reads them.
  emit changed();
}

QString GeoFencePanelState::name() const { return edited() ? QString::fromStdString(edited()->name()) : QString(); }
bool GeoFencePanelState::restricted() const { return edited() && edited()->type() == ZoneType::restricted; }
bool GeoFencePanelState::circle() const { return edited() && edited()->circle(); }
double GeoFencePanelState::opacity() const { return edited() ? edited()->fillOpacity() : 0; }
QString GeoFencePanelState::opacityText() const { return QString::number(opacity(), 'f', 1); }

GeoFencePanelState::Hint GeoFencePanelState::hint() const {
  if (!_fences || !edited()) return Hint::None;
  switch (_fences->geoFenceDrawingModeProvider().value()) {
    // A polygon without points has the point list's own "Tap the map to place points":
    // one hint at a time.
    case GeoFenceDrawingMode::drawingPolygon: {
      const GeoFencePolygon* p = edited()->polygon();
      return p && !p->points().empty() ? Hint::AddVertices : Hint::None;
    }
    case GeoFenceDrawingMode::drawingCircle: {
      const GeoFenceCircle* c = edited()->circle();
      // A radius above 0 decides first, whatever the pending centre: radius 120 gives
      // UpdateRadius. With radius 0, a tapped centre gives SetRadius and none gives PlaceCenter.
      if (c && c->radiusMeters() > 0) return Hint::UpdateRadius;
      return _fences->circleDrawingCenterProvider().value() ? Hint::SetRadius : Hint::PlaceCenter;
    }
    case GeoFenceDrawingMode::idle: break;
  }
  return Hint::None;
}

QString GeoFencePanelState::radiusText() const {
  const GeoFenceCircle* c = edited() ? edited()->circle() : nullptr;
  // A negative radius is raised to 0 and so reads the same as no circle.
  return QString::fromStdString(fencelayers::fenceDistanceText(c ? std::max(0.0, c->radiusMeters()) : 0));
}

void GeoFencePanelState::setNotice(Notice notice) {
  // changed() notifies nearly all of the panel's properties, so an unchanged notice must not set
  // off rereading them.
  if (_notice == notice) return;
  _notice = notice;
  emit changed();
}

void GeoFencePanelState::dismissNotice() { setNotice(Notice::None); }

void GeoFencePanelState::add() {
  if (!_fences) return;
  setNotice(Notice::None);
  GeoFence fence(0, 0, "", ZoneType::allowed, GeoFencePolygon({}), 0.4);
  // The name is left empty above because withAutoName() supplies it, from the highest listed id
  // and the zone labels. The fence only becomes the edited one here; it does not join the list.
  _fences->editing().startEdit(fence.withAutoName(_fences->list().maxId(), zoneLabels()));
}

// Both refusals return before saveEdit(), so the edited fence stays open as it was and the user
// can go on drawing.
void GeoFencePanelState::save() {
  if (!_fences) return;
  const GeoFence* e = edited();
  if (!e || !e->hasGeometry()) {
    setNotice(Notice::DrawFirst);
    return;
  }
  if (e->crossesItself()) {
    setNotice(Notice::CrossesItself);
    return;
  }
  setNotice(Notice::None);
  _fences->editing().saveEdit();  // started, not awaited; failures are reported by the notifier
}

void GeoFencePanelState::cancel() {
  if (!_fences) return;
  setNotice(Notice::None);
  _fences->editing().cancelEdit();
}

void GeoFencePanelState::close() {
  if (!_fences) return;
  setNotice(Notice::None);
  _fences->panel().close();
}

void GeoFencePanelState::select(int row) {
  // An unreadable row has nothing to edit.
  if (!_fences || row < 0 || size_t(row) >= _list.fences().size()) return;
  setNotice(Notice::None);
  // A copy, not a reference: cancelEdit() may notify the listeners, and refresh() then replaces
  // the vector this row lives in.
  const GeoFence fence = _list.fences()[size_t(row)];
  _fences->editing().cancelEdit();
  _fences->editing().startEdit(fence);
}

void GeoFencePanelState::showOnMap(int row) {
  if (!_fences || row < 0 || size_t(row) >= _list.fences().size()) return;
  const GeoFence& fence = _list.fences()[size_t(row)];
  if (fence.hasGeometry()) _fences->flyTo().set(fence);
}

void GeoFencePanelState::remove(int row) {
  // Checked against all rows, unlike select() and showOnMap(), so an unreadable fence can be
  // removed too, by its stored id.
  if (!_fences || row < 0 || row >= _list.rowCount()) return;
  _fences->list().remove(_list.fenceIdAt(row));  // removed at once, put back on failure
}

void GeoFencePanelState::setName(const QString& name) {
  if (_fences) _fences->editing().updateName(name.toStdString());
}

void GeoFencePanelState::setRestricted(bool restricted) {
  if (_fences) _fences->editing().updateType(restricted ? ZoneType::restricted : ZoneType::allowed, zoneLabels());
}

void GeoFencePanelState::setCircle(bool circle) {
  if (!_fences || !edited()) return;
  // Cleared before the switch, so a refresh caused by the new shape cannot find the old centre in
  // hint().
  _fences->circleCenter().clear();
  _fences->editing().updateShapeType(circle);
}

void GeoFencePanelState::setOpacity(double opacity) {
  // Rounds to one decimal, the precision opacityText() shows: 0.37 becomes 3.7, then 4, then 0.4.
  if (_fences) _fences->editing().updateOpacity(std::round(opacity * 10) / 10);
}

void GeoFencePanelState::removePoint(int index) {
  if (_fences) _fences->editing().removePolygonPoint(index);
}

}  // namespace mappanels
