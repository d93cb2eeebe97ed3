/*
 * Holds the geo-fence editing state as notifiers that call one another: edit methods publish
 * changed copies of the edited fence, saveEdit hands a copy to the list, and the list stores it
 * and shows what the database gave back. Database work is awaited, so a notifier can be destroyed
 * in the middle of it; code that needs its members after such a wait first checks an alive token
 * taken before it. A successful save and a closed panel both end in cancelEdit, which resets the
 * edited fence, the drawing mode and the pending circle centre together.
 */
#include "kelvane/app/map/map_state/geo_fence_state.h"

#include <algorithm>
#include <exception>

#include <QCoreApplication>

std::string toString(GeoFenceDrawingMode mode) {
  switch (mode) {
    case GeoFenceDrawingMode::idle: return "GeoFenceDrawingMode.idle";
    case GeoFenceDrawingMode::drawingPolygon: return "GeoFenceDrawingMode.drawingPolygon";
    case GeoFenceDrawingMode::drawingCircle: return "GeoFenceDrawingMode.drawingCircle";
  }
  // Reached only by a value outside the enumeration, which then reads as idle. With no default
  // case, a compiler can still warn about an enumerator missing above.
  return "GeoFenceDrawingMode.idle";
}

namespace {

// A failure from the database, or the stand-in when it gave neither a fence nor an error.
ErrorPtr causeOf(const ErrorPtr& error, const char* unknownText) {
  return error ? error : makeInternalError(unknownText);
}

// Only the circle is tested, so a fence without one gets the polygon mode.
GeoFenceDrawingMode modeFor(const GeoFence& fence) {
  return fence.circle() ? GeoFenceDrawingMode::drawingCircle : GeoFenceDrawingMode::drawingPolygon;
}

}  // namespace

// ---------------------------------------------------------------- list

std::string unreadableFencesText(size_t count) {
  // The count fills %n and also picks the plural form from the loaded translation. The singular
  // wording therefore comes from a translation, an English one included, and not from this source
  // text.
  return QCoreApplication::translate("GeoFencePanel", "%n geofences could not be read", nullptr, int(count))
      .toStdString();
}

GeoFenceListNotifier::GeoFenceListNotifier(GeoFenceDbService& db, UserReporter& reporter, Clock& clock)
    : StateNotifier(GeoFenceList{}), _db(db), _reporter(reporter) {
  // Loading from the timer and not from here means that neither a state change nor a report can
  // come out of a half-built notifier.
  _loadTimer = clock.singleShot(Millis(0), [this] { (void)loadFromStorage(); });
}

Task<> GeoFenceListNotifier::loadFromStorage() {
  if (_loadStarted) co_return;
  _loadStarted = true;  // never cleared: a failed load is not tried again
  co_await load();
}

Task<> GeoFenceListNotifier::load() {
  // Must be taken before the wait: once this object is gone, the local token is the only thing
  // left that can tell.
  auto alive = aliveToken();
  auto task = _db.loadReadable();
  Result<GeoFenceLoad> loaded = co_await std::move(task);
  if (alive.expired()) co_return;
  // A failed load leaves the state as it was: still empty at the start, or the list without the
  // deleted row after remove.
  if (!loaded.ok()) {
    _reporter.reportUserError(makeUserError("Failed to load geofences", loaded.error()));
    co_return;
  }
  // A fence row that cannot be read must not hide the others from the pilot; it is
  // reported, each unreadable fence named, and the readable ones are listed.
  std::string text;
  // Joins one text per row for the report's cause: rows saying "a" and "b" give "a; b". An
  // internal error adds its bare message, others their formatted text.
  for (const UnreadableGeoFence& row : loaded->unreadable) {
    const auto* internal = dynamic_cast<const InternalError*>(row.error.get());
    text += (text.empty() ? "" : "; ") + (internal ? internal->message() : row.error->format());
  }
  // Counted now because the next statement moves the rows away.
  const size_t unreadable = loaded->unreadable.size();
  setState(GeoFenceList(std::move(loaded->fences), std::move(loaded->unreadable)));
  if (unreadable > 0) {
    _reporter.reportUserError(makeUserError(unreadableFencesText(unreadable), makeInternalError(text)));
  }
}

Task<std::optional<GeoFence>> GeoFenceListNotifier::add(GeoFence fence) {
  auto alive = aliveToken();
  auto task = _db.upsert(std::move(fence));
  Result<GeoFence> saved = co_await std::move(task);
  // Without the notifier there is no list to change and no report to make, but the fence may well
  // be stored, so the caller still gets the real outcome from the local result.
  if (alive.expired()) co_return saved.ok() ? std::optional<GeoFence>(saved.value()) : std::nullopt;
  if (!saved.ok()) {
    _reporter.reportUserError(
        makeUserError("Failed to save geofence", causeOf(saved.error(), "Unknown geofence save error")));
    co_return std::nullopt;
  }
  // Copying the whole state keeps the unreadable rows. The fence appended is the one the database
  // returned, as the argument was moved into the service.
  GeoFenceList next = state();
  next.push_back(saved.value());
  setState(std::move(next));
  co_return std::optional<GeoFence>(saved.value());
}

Task<std::optional<GeoFence>> GeoFenceListNotifier::update(GeoFence fence) {
  auto alive = aliveToken();
  auto task = _db.upsert(std::move(fence));
  Result<GeoFence> saved = co_await std::move(task);
  if (alive.expired()) co_return saved.ok() ? std::optional<GeoFence>(saved.value()) : std::nullopt;
  if (!saved.ok()) {
    _reporter.reportUserError(
        makeUserError("Failed to update geofence", causeOf(saved.error(), "Unknown geofence update error")));
    co_return std::nullopt;
  }
  // Built from nothing, unlike in add, so the unreadable rows have to be carried over by hand or
  // they would vanish from the list.
  GeoFenceList next;
  next.unreadable = state().unreadable;
  next.reserve(state().size());
  // Keeps the order: with ids 3, 5, 7 and a saved 5, the result is 3, the saved fence, 7.
  for (const GeoFence& f : state()) next.push_back(f.id() == saved.value().id() ? saved.value() : f);
  setState(std::move(next));
  co_return std::optional<GeoFence>(saved.value());
}

Task<> GeoFenceListNotifier::remove(int64_t fenceId) {
  // A full copy, unreadable rows included, since a failed deletion puts it back whole.
  GeoFenceList previous = state();
  GeoFenceList without;
  for (const GeoFence& f : previous)
    if (f.id() != fenceId) without.push_back(f);
  bool wasUnreadable = false;
  for (const UnreadableGeoFence& row : previous.unreadable) {
    if (row.fenceId == fenceId) wasUnreadable = true;
    else without.unreadable.push_back(row);
  }
  setState(std::move(without));

  auto alive = aliveToken();
  auto task = _db.remove(fenceId);
  Status status = co_await std::move(task);
  if (alive.expired()) co_return;
  if (status.ok()) {
    // Calls load directly, because loadFromStorage returns at once after its first run.
    if (wasUnreadable) co_await load();
    co_return;
  }
  // Changes made to the list while the deletion ran are dropped with it.
  setState(std::move(previous));
  _reporter.reportUserError(makeUserError("Failed to delete geofence", status.error()));
}

// Counts the readable fences only: ids 4, 9 and 2 give 9, whatever ids the unreadable rows have.
int64_t GeoFenceListNotifier::maxId() const {
  int64_t highest = 0;
  for (const GeoFence& f : state()) highest = std::max(highest, f.id());
  return highest;
}

// ---------------------------------------------------------------- small holders

void GeoFenceDrawingModeNotifier::set(GeoFenceDrawingMode mode) {
  if (mode != state()) setState(mode);
}

void CircleDrawingStateNotifier::set(std::optional<LatLng> center) {
  if (center != state()) setState(center);
}

void GeoFenceFlyToNotifier::clear() {
  if (state()) setState(std::nullopt);
}

// ---------------------------------------------------------------- editing

GeoFenceEditingNotifier::GeoFenceEditingNotifier(GeoFenceListNotifier& list, GeoFenceDrawingModeNotifier& drawingMode,
                                                 CircleDrawingStateNotifier& circleCenter)
    : StateNotifier(std::nullopt), _list(list), _drawingMode(drawingMode), _circleCenter(circleCenter) {}

void GeoFenceEditingNotifier::startEdit(GeoFence fence) {
  // Read before the next line moves the fence away.
  const GeoFenceDrawingMode mode = modeFor(fence);
  setState(std::move(fence));
  _drawingMode.set(mode);
}

void GeoFenceEditingNotifier::cancelEdit() {
  if (state()) setState(std::nullopt);
  _drawingMode.set(GeoFenceDrawingMode::idle);
  _circleCenter.clear();
}

Task<> GeoFenceEditingNotifier::saveEdit() {
  if (_saving || !state() || !state()->hasGeometry() || state()->crossesItself()) co_return;
  // Set before the first wait, so a second call during the save returns at the check above and
  // cannot add a new fence twice.
  _saving = true;
  GeoFence fence = *state();
  // Also read before a move: the id decides between update and add after the fence has been copied
  // out of the state.
  const bool stored = fence.id() != 0;
  auto alive = aliveToken();
  std::optional<GeoFence> saved;
  try {
    auto task = stored ? _list.update(std::move(fence)) : _list.add(std::move(fence));
    saved = co_await std::move(task);
  } catch (...) {
    // An exception must not leave the flag set, or no later save could start. The flag is a
    // member, hence the token check first.
    if (!alive.expired()) _saving = false;
    throw;
  }
  if (alive.expired()) co_return;
  // A failed save has been reported by the list; the edit stays as it was.
  if (saved) cancelEdit();
  // Cleared last, so isSaving still gives true while cancelEdit runs.
  _saving = false;
}

// The edit methods publish through here. updateName has no check of its own and relies on this
// one.
void GeoFenceEditingNotifier::replace(const GeoFenceChanges& changes) {
  if (!state()) return;
  setState(state()->copyWith(changes));
}

void GeoFenceEditingNotifier::setCircleCenter(LatLng center) {
  if (!state() || !state()->circle()) return;
  GeoFenceChanges changes;
  changes.shape = state()->circle()->copyWith(center);
  replace(changes);
}

void GeoFenceEditingNotifier::setCircleRadius(double radiusMeters) {
  if (!state() || !state()->circle()) return;
  GeoFenceChanges changes;
  changes.shape = state()->circle()->copyWith(std::nullopt, radiusMeters);
  replace(changes);
}

// Runs the edit on a copy of the vertices and publishes it only when the edit returns true; false
// leaves the state alone and notifies nobody.
void GeoFenceEditingNotifier::editPolygon(const std::function<bool(std::vector<LatLng>&)>& edit) {
  if (!state() || !state()->polygon()) return;
  std::vector<LatLng> points = state()->polygon()->points();
  if (!edit(points)) return;
  GeoFenceChanges changes;
  changes.shape = GeoFencePolygon(std::move(points));
  replace(changes);
}

void GeoFenceEditingNotifier::appendPolygonPoint(LatLng point) {
  editPolygon([&](std::vector<LatLng>& points) {
    points.push_back(point);
    return true;
  });
}

void GeoFenceEditingNotifier::insertPolygonPoint(int index, LatLng point) {
  editPolygon([&](std::vector<LatLng>& points) {
    // With 3 vertices, index -2 inserts at 0 and index 9 at 3, which appends.
    const auto at = std::clamp<int64_t>(index, 0, int64_t(points.size()));
    points.insert(points.begin() + at, point);
    return true;
  });
}

void GeoFenceEditingNotifier::updatePolygonPoint(int index, LatLng point) {
  editPolygon([&](std::vector<LatLng>& points) {
    // With 4 vertices, indexes 0 to 3 pass; -1 and 4 are refused.
    if (index < 0 || size_t(index) >= points.size()) return false;
    points[size_t(index)] = point;
    return true;
  });
}

void GeoFenceEditingNotifier::removePolygonPoint(int index) {
  editPolygon([&](std::vector<LatLng>& points) {
    // There is no minimum count, so removal can go on until the polygon is empty.
    if (index < 0 || size_t(index) >= points.size()) return false;
    points.erase(points.begin() + index);
    return true;
  });
}

void GeoFenceEditingNotifier::updateOpacity(double opacity) {
  if (!state()) return;
  GeoFenceChanges changes;
  changes.fillOpacity = std::clamp(opacity, 0.0, 1.0);
  replace(changes);
}

void GeoFenceEditingNotifier::updateShapeType(bool isCircle) {
  if (!state()) return;
  GeoFenceChanges changes;
  // Nothing of the old shape is carried over, even when the fence already has the chosen kind.
  if (isCircle) changes.shape = GeoFenceCircle(LatLng{0, 0}, 0);
  else changes.shape = GeoFencePolygon({});
  replace(changes);
  _drawingMode.set(isCircle ? GeoFenceDrawingMode::drawingCircle : GeoFenceDrawingMode::drawingPolygon);
}

void GeoFenceEditingNotifier::updateType(ZoneType type, const ZoneLabels& labels) {
  if (!state()) return;
  // Refers into the current state, so it must not be used after replace.
  const GeoFence& fence = *state();
  std::string name = fence.name();
  // No suffix means the pilot's own name, which stays. An empty suffix means a bare label, and a
  // new fence then gets the new bare label.
  if (const std::optional<std::string> suffix = labels.automaticSuffix(name)) {
    // A stored fence is named by its id; a new one keeps the number it was given.
    name = labels.of(type);
    if (fence.id() != 0) name += " " + std::to_string(fence.id());
    else if (!suffix->empty()) name += " " + *suffix;
  }
  GeoFenceChanges changes;
  changes.type = type;
  changes.name = std::move(name);
  replace(changes);
}

void GeoFenceEditingNotifier::updateName(std::string name) {
  GeoFenceChanges changes;
  changes.name = std::move(name);
  replace(changes);
}

// ---------------------------------------------------------------- panel

void GeoFencePanelNotifier::set(bool open) {
  if (open != state()) setState(open);
}

void GeoFencePanelNotifier::open() { set(true); }

void GeoFencePanelNotifier::close() {
  // Runs even when the panel is already closed, so an edit begun without the panel is dropped too.
  _editing.cancelEdit();
  set(false);
}

// Goes through close so that toggling the panel shut also drops the edit.
void GeoFencePanelNotifier::toggle() {
  if (state()) close();
  else open();
}

// ---------------------------------------------------------------- providers

GeoFenceProviders::GeoFenceProviders(GeoFenceDbService& db, UserReporter& reporter, Clock& clock)
    : _list(std::make_unique<GeoFenceListNotifier>(db, reporter, clock)),
      _drawingMode(std::make_unique<GeoFenceDrawingModeNotifier>()),
      _circleCenter(std::make_unique<CircleDrawingStateNotifier>()),
      _flyTo(std::make_unique<GeoFenceFlyToNotifier>()),
      _editing(std::make_unique<GeoFenceEditingNotifier>(_list.notifier(), _drawingMode.notifier(),
                                                         _circleCenter.notifier())),
      _panel(std::make_unique<GeoFencePanelNotifier>(_editing.notifier())) {}
