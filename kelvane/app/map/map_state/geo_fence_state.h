#pragma once
// Geo-fence editing state: the saved fences, the fence being edited, the drawing mode,
// the pending centre of a circle being drawn, the panel's open flag and the fence the
// map should fly to. Six notifiers, each exposed by one holder of GeoFenceProviders.
//
//   geoFenceListProvider         GeoFenceListNotifier         saved fences (loaded once)
//   geoFenceEditingProvider      GeoFenceEditingNotifier      edited fence or none
//   geoFenceDrawingModeProvider  GeoFenceDrawingModeNotifier  idle / polygon / circle
//   circleDrawingCenterProvider  CircleDrawingStateNotifier   pending circle centre
//   geoFencePanelOpenProvider    GeoFencePanelNotifier        panel open flag
//   geoFenceFlyToProvider        GeoFenceFlyToNotifier        fence to fly to or none
//
// The list turns every database failure into a user report ("Failed to load geofences",
// "Failed to save geofence", "Failed to update geofence", "Failed to delete geofence",
// each with the database error as its cause; stored rows it cannot read as how many,
// "1 geofence could not be read", in the station's language) and never fails its
// callers: add/update give none after a reported failure, remove puts the previous list
// back.
//
// Everything runs on the one event loop. The database service, the reporter and the
// clock must outlive the notifiers; a notifier destroyed while its database work runs
// is left alone when that work ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/async/completer.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/geofence/geo_fence.h"
#include "kelvane/geofence/geo_fence_db_service.h"
#include "geo/src/lat_lng.h"
#include "kelvane/providers/state_holder.h"
#include "common/time/monotonic_clock.h"

enum class GeoFenceDrawingMode {
  idle,            // index 0
  drawingPolygon,  // index 1: map taps add polygon vertices
  drawingCircle,   // index 2: map taps place a circle's centre and radius
};

// "GeoFenceDrawingMode." followed by the value's name.
std::string toString(GeoFenceDrawingMode mode);

// The list's state: the readable fences, and beside them the stored rows that could not
// be read, listed so the pilot can remove them (while one is stored the upload refuses).
// Fences have no value equality (they are matched by id), so neither has the list: every
// change of it notifies.
struct GeoFenceList : std::vector<GeoFence> {
  using std::vector<GeoFence>::vector;
  GeoFenceList() = default;
  explicit GeoFenceList(std::vector<GeoFence> fences, std::vector<UnreadableGeoFence> unreadableRows = {})
      : std::vector<GeoFence>(std::move(fences)), unreadable(std::move(unreadableRows)) {}
  bool operator==(const GeoFenceList&) const = delete;

  std::vector<UnreadableGeoFence> unreadable;
};

// The report of stored rows the list could not read: "1 geofence could not be read",
// "2 geofences could not be read", in the active language.
std::string unreadableFencesText(size_t count);

class GeoFenceListNotifier : public StateNotifier<GeoFenceList> {
 public:
  // Starts empty; the one load from the database is queued for the next turn of the
  // event loop (a 0 ms timer of the clock).
  GeoFenceListNotifier(GeoFenceDbService& db, UserReporter& reporter, Clock& clock);

  // Saves a new fence and appends the saved fence to the list; none after a reported
  // failure (the list is unchanged).
  Task<std::optional<GeoFence>> add(GeoFence fence);
  // Saves a fence and replaces the listed entries of its id by it (nothing is appended
  // when none is listed); none after a reported failure (the list is unchanged).
  Task<std::optional<GeoFence>> update(GeoFence fence);
  // Takes the fence (readable or not) off the list at once, then deletes it; when the
  // deletion fails the list as it was before the removal is put back and the failure
  // reported. Once an unreadable row is deleted the list is loaded again, so it shows
  // what is stored and tells of any row still unreadable.
  Task<> remove(int64_t fenceId);

  // The highest fence id in the list, 0 when it is empty.
  int64_t maxId() const;

 private:
  Task<> loadFromStorage();
  // One load; its failure reported ("Failed to load geofences"), or the rows it could not
  // read, counted in one report that names each in its cause.
  Task<> load();

  GeoFenceDbService& _db;
  UserReporter& _reporter;
  bool _loadStarted = false;
  Timer _loadTimer;
};

// Set directly by the editing notifier; no operations of its own.
class GeoFenceDrawingModeNotifier : public StateNotifier<GeoFenceDrawingMode> {
 public:
  GeoFenceDrawingModeNotifier() : StateNotifier(GeoFenceDrawingMode::idle) {}
  // Notifies only when the mode changes.
  void set(GeoFenceDrawingMode mode);
};

// The centre of a circle whose radius is still to be given; set by the map.
class CircleDrawingStateNotifier : public StateNotifier<std::optional<LatLng>> {
 public:
  CircleDrawingStateNotifier() : StateNotifier(std::nullopt) {}
  // Notifies only when the centre changes.
  void set(std::optional<LatLng> center);
  void clear() { set(std::nullopt); }
};

// The fence the map is asked to fly to; set by a fence row, cleared by the map once it
// has fitted its view.
class GeoFenceFlyToNotifier : public StateNotifier<std::optional<GeoFence>> {
 public:
  GeoFenceFlyToNotifier() : StateNotifier(std::nullopt) {}
  void set(std::optional<GeoFence> fence) { setState(std::move(fence)); }
  void clear();
};

// The fence being edited. Every edit does nothing while no fence is edited; circle edits
// do nothing on a polygon and polygon edits nothing on a circle. Each edit replaces the
// edited fence by a changed copy.
class GeoFenceEditingNotifier : public StateNotifier<std::optional<GeoFence>> {
 public:
  GeoFenceEditingNotifier(GeoFenceListNotifier& list, GeoFenceDrawingModeNotifier& drawingMode,
                          CircleDrawingStateNotifier& circleCenter);

  bool isEditing() const { return state().has_value(); }
  bool isSaving() const { return _saving; }

  // The fence becomes the edited one; the mode follows its shape. The pending circle
  // centre is not touched.
  void startEdit(GeoFence fence);
  // No fence, mode idle, pending circle centre cleared.
  void cancelEdit();
  // Saves the edited fence (update for a stored id, add for id 0) and ends the edit on
  // success; keeps the edit when the save failed (already reported). Does nothing while
  // a save runs, while no fence is edited, when the fence has no geometry or when it
  // crosses itself.
  Task<> saveEdit();

  void setCircleCenter(LatLng center);
  // No bounds here: the map keeps a drawn radius at 10 m or more.
  void setCircleRadius(double radiusMeters);

  void appendPolygonPoint(LatLng point);
  // The index is clamped to 0..vertex count.
  void insertPolygonPoint(int index, LatLng point);
  // An index outside 0..count-1 does nothing.
  void updatePolygonPoint(int index, LatLng point);
  void removePolygonPoint(int index);

  // Clamped to 0..1.
  void updateOpacity(double opacity);
  // An empty circle at (0, 0) or an empty polygon; the mode follows. The pending circle
  // centre is not touched.
  void updateShapeType(bool isCircle);
  // An automatic name ("Allowed zone ..."/"Restricted zone ...", or one in the labels'
  // languages) follows the new type as "<label> <id>" with the labels' wording; a fence
  // not stored yet (id 0) keeps what followed the old label ("<label> 8" for "Allowed
  // zone 8"). Any other name stays.
  void updateType(ZoneType type, const ZoneLabels& labels = {});
  void updateName(std::string name);

 private:
  void replace(const GeoFenceChanges& changes);
  void editPolygon(const std::function<bool(std::vector<LatLng>&)>& edit);

  GeoFenceListNotifier& _list;
  GeoFenceDrawingModeNotifier& _drawingMode;
  CircleDrawingStateNotifier& _circleCenter;
  bool _saving = false;
};

class GeoFencePanelNotifier : public StateNotifier<bool> {
 public:
  explicit GeoFencePanelNotifier(GeoFenceEditingNotifier& editing) : StateNotifier(false), _editing(editing) {}

  bool isOpen() const { return state(); }
  void open();
  // Drops an unsaved edit (cancelEdit), then closes.
  void close();
  void toggle();

 private:
  void set(bool open);
  GeoFenceEditingNotifier& _editing;
};

// The holders the screens bind to, with their typed properties.
class GeoFenceListProvider : public NotifierHolder<GeoFenceListNotifier> {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY changed)
 public:
  using NotifierHolder<GeoFenceListNotifier>::NotifierHolder;
  int count() const { return int(value().size()); }
};

class GeoFenceEditingProvider : public NotifierHolder<GeoFenceEditingNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool editing READ editing NOTIFY changed)
 public:
  using NotifierHolder<GeoFenceEditingNotifier>::NotifierHolder;
  bool editing() const { return value().has_value(); }
};

class GeoFenceDrawingModeProvider : public NotifierHolder<GeoFenceDrawingModeNotifier> {
  Q_OBJECT
  Q_PROPERTY(int mode READ mode NOTIFY changed)
 public:
  using NotifierHolder<GeoFenceDrawingModeNotifier>::NotifierHolder;
  // The mode's index.
  int mode() const { return int(value()); }
};

class CircleDrawingCenterProvider : public NotifierHolder<CircleDrawingStateNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool hasCenter READ hasCenter NOTIFY changed)
 public:
  using NotifierHolder<CircleDrawingStateNotifier>::NotifierHolder;
  bool hasCenter() const { return value().has_value(); }
};

class GeoFencePanelOpenProvider : public NotifierHolder<GeoFencePanelNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool open READ isOpen NOTIFY changed)
 public:
  using NotifierHolder<GeoFencePanelNotifier>::NotifierHolder;
  bool isOpen() const { return value(); }
};

class GeoFenceFlyToProvider : public NotifierHolder<GeoFenceFlyToNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool pending READ pending NOTIFY changed)
 public:
  using NotifierHolder<GeoFenceFlyToNotifier>::NotifierHolder;
  bool pending() const { return value().has_value(); }
};

// The six holders, wired to each other. Made once the geo-fence database service exists
// (the container makes it on first use); the list starts its load when made.
class GeoFenceProviders {
 public:
  GeoFenceProviders(GeoFenceDbService& db, UserReporter& reporter, Clock& clock);
  GeoFenceProviders(const GeoFenceProviders&) = delete;
  GeoFenceProviders& operator=(const GeoFenceProviders&) = delete;

  GeoFenceListProvider& geoFenceListProvider() { return _list; }
  GeoFenceEditingProvider& geoFenceEditingProvider() { return _editing; }
  GeoFenceDrawingModeProvider& geoFenceDrawingModeProvider() { return _drawingMode; }
  CircleDrawingCenterProvider& circleDrawingCenterProvider() { return _circleCenter; }
  GeoFencePanelOpenProvider& geoFencePanelOpenProvider() { return _panel; }
  GeoFenceFlyToProvider& geoFenceFlyToProvider() { return _flyTo; }

  GeoFenceListNotifier& list() { return _list.notifier(); }
  GeoFenceEditingNotifier& editing() { return _editing.notifier(); }
  GeoFenceDrawingModeNotifier& drawingMode() { return _drawingMode.notifier(); }
  CircleDrawingStateNotifier& circleCenter() { return _circleCenter.notifier(); }
  GeoFencePanelNotifier& panel() { return _panel.notifier(); }
  GeoFenceFlyToNotifier& flyTo() { return _flyTo.notifier(); }

 private:
  // Declared in dependency order: destroyed in reverse, dependants first.
  GeoFenceListProvider _list;
  GeoFenceDrawingModeProvider _drawingMode;
  CircleDrawingCenterProvider _circleCenter;
  GeoFenceFlyToProvider _flyTo;
  GeoFenceEditingProvider _editing;
  GeoFencePanelOpenProvider _panel;
};
