#pragma once
// ParameterEditorState: the state of the parameter editor page (route "/parameters").
//
// Loading: once right after construction (a 0 ms timer of the injected clock), on
// refresh() / retry, and whenever another aircraft becomes active (compared by identity
// with the one remembered at the last notification; a notification leaving none active
// changes nothing). A load cancels any edit, clears the error and reads the whole table
// from the aircraft active at that moment; with none active it only ends the loading and
// the list keeps what it held. Overlapping loads each write their result when they end:
// the last one to finish stands. A failure shows "Timeout" (a request time-out) or
// "Internal error", empties the list and cancels any edit.
//
// The list (rows model): parameters of space user, or all while developer mode is on,
// whose name contains the search text (case ignored); modified first, then by space,
// then by name. It is recomputed on every change of the search text, at the end of every
// load and on every change of developer mode; a commit or reset changes a row's value
// and marks in place without re-sorting.
//
// Editing: at most one row (editingName). The edited row's editor text, error text and
// saving flag live here. commit() / resetToDefault() send one ParameterUpdate through the
// aircraft active at that moment; on success the value is replaced in place, the edit
// ends, a 2 s confirmation toast is shown and the list is asked to scroll to the row; a
// reset also highlights the row for 3 s. On failure the row stays in edit mode with the
// error text. Several commits may overlap; each finishes on its own.
//
// Lifetime: operations still awaited when the state is destroyed finish without touching
// it (they change nothing and show nothing). Everything runs on the one event loop.

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "common/async/completer.h"
#include "kelvane/app/maintenance/maintenance_aircraft.h"
#include "kelvane/app/maintenance/parameter_values.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/providers/state_holder.h"
#include "common/time/monotonic_clock.h"

// How a row is marked, first match wins: highlighted (just reset), edited, dimmed
// (another row is edited), modified, else plain by position.
enum class ParameterRowMark { highlighted, editing, dimmed, modified, plainOdd, plainEven };
ParameterRowMark parameterRowMark(int index, bool highlighted, bool editing, bool dimmed, bool modified);

// What a save or a reset of one parameter ended in.
struct ParameterEditOutcome {
  enum class Kind {
    saved,             // the aircraft took the value
    failed,            // refused here or by the aircraft; errorText says why
    noSuchParameter,   // the name is not in the table (nothing was sent)
    cancelled,         // an empty text ends the edit without a save
  };
  Kind kind = Kind::saved;
  QString errorText;

  static ParameterEditOutcome failure(QString text) { return {Kind::failed, std::move(text)}; }
  bool operator==(const ParameterEditOutcome&) const = default;
};

class ParameterEditorState;

// The visible rows, in display order, for the page's list view.
class ParameterRowsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    NameRole = Qt::UserRole + 1,
    ValueTextRole,
    DefaultTextRole,
    IsEditingRole,
    IsDimmedRole,
    IsModifiedRole,
    IsHighlightedRole,
    MarkRole,  // int(ParameterRowMark)
  };

  explicit ParameterRowsModel(ParameterEditorState& page);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  friend class ParameterEditorState;
  ParameterEditorState& _page;
};

class ParameterEditorState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadStateChanged)
  Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY loadStateChanged)
  Q_PROPERTY(QString loadError READ loadError NOTIFY loadStateChanged)
  Q_PROPERTY(int entryCount READ entryCount NOTIFY listChanged)
  Q_PROPERTY(QString entriesText READ entriesText NOTIFY listChanged)
  Q_PROPERTY(int modifiedCount READ modifiedCount NOTIFY listChanged)
  Q_PROPERTY(QString modifiedBadgeText READ modifiedBadgeText NOTIFY listChanged)
  Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY listChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY listChanged)
  Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString editingName READ editingName NOTIFY editChanged)
  Q_PROPERTY(QString editText READ editText NOTIFY editChanged)
  Q_PROPERTY(int editCursor READ editCursor NOTIFY editChanged)
  Q_PROPERTY(QString editError READ editError NOTIFY editChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY editChanged)
  Q_PROPERTY(QString highlightedName READ highlightedName NOTIFY listChanged)
  Q_PROPERTY(bool useOnscreenKeyboard READ useOnscreenKeyboard NOTIFY onscreenKeyboardChanged)
  Q_PROPERTY(QString toastText READ toastText NOTIFY toastChanged)
  Q_PROPERTY(bool toastVisible READ toastVisible NOTIFY toastChanged)

 public:
  static constexpr double kRowHeight = 48;  // every row not being edited
  static constexpr Millis kToastDuration{2000};
  static constexpr Millis kHighlightDuration{3000};

  // The holders must outlive the state.
  // The reporter keeps one snack bar at a time: the toast clears the bars shown.
  ParameterEditorState(ActiveMaintenanceAircraft& activeAircraft, Holder<bool>& developerMode,
                       Holder<bool>& onscreenKeyboard, UserReporter& reporter, Clock& clock,
                       QObject* parent = nullptr);
  ~ParameterEditorState() override;

  QString searchQuery() const { return _searchQuery; }
  void setSearchQuery(const QString& query);
  bool isLoading() const { return _isLoading; }
  bool hasLoadError() const { return _loadError.has_value(); }
  QString loadError() const { return _loadError.value_or(QString()); }
  int entryCount() const { return int(_visible.size()); }
  QString entriesText() const;
  int modifiedCount() const;
  // Empty when no visible row is modified (no badge).
  QString modifiedBadgeText() const;
  bool showEmptyState() const { return !_loadError && !_isLoading && _visible.empty(); }
  QString emptyText() const;
  QAbstractListModel* rows() { return &_rows; }
  QString editingName() const { return _editing ? _editing->name : QString(); }
  bool isEditing() const { return _editing.has_value(); }
  QString editText() const { return _editing ? _editing->text : QString(); }
  int editCursor() const { return _editing ? _editing->cursor : 0; }
  QString editError() const { return _editing ? _editing->errorText : QString(); }
  bool isSaving() const { return _editing && _editing->saving; }
  QString highlightedName() const { return _highlightedName.value_or(QString()); }
  bool useOnscreenKeyboard() const { return _onscreenKeyboard.value(); }
  QString toastText() const { return _toastText; }
  bool toastVisible() const { return _toastVisible; }

  // The parameters shown, in display order, with their current values.
  std::vector<Parameter> visibleParameters() const;
  // The loaded parameter of that name, if any.
  std::optional<Parameter> parameter(const QString& name) const;

  Q_INVOKABLE void refresh();
  // A tap on a row's value: that row becomes the edited one (nothing sent for another).
  Q_INVOKABLE void startEdit(const QString& name);
  Q_INVOKABLE void cancelEdit();
  // Every change of the editor's text with its cursor; the editor then shows
  // editText / editCursor / editError.
  Q_INVOKABLE void editTextEdited(const QString& text, int cursor);
  // "Save" or Enter on the edited row; the restore button of the edited row.
  Q_INVOKABLE void commit();
  Q_INVOKABLE void resetToDefault();
  // Key-down on the table: Escape ends the edit (true); other keys are not handled.
  Q_INVOKABLE bool handleKey(int key);
  Q_INVOKABLE double bottomPadding(double screenWidth, double listHeight) const {
    return editingBottomPadding(isEditing(), useOnscreenKeyboard(), screenWidth, listHeight);
  }
  Q_INVOKABLE bool isRowModified(int row) const;

  // The operations behind the invokables; each says what it ended in, with the error
  // text to show when it failed.
  Task<> loadParameters();
  Task<ParameterEditOutcome> commitEdit(QString name, QString text);
  Task<ParameterEditOutcome> resetParameter(QString name);
  // The row's part: saving flag and error text around commitEdit / resetParameter.
  Task<> handleCommit();
  Task<> handleReset();

 signals:
  void searchQueryChanged();
  void loadStateChanged();
  void listChanged();
  void editChanged();
  void onscreenKeyboardChanged();
  void toastChanged();
  // The confirmation: the page removes every snack bar shown, then shows this text on
  // green for toastDuration.
  void toastRequested(const QString& text);
  // Scroll the list towards this offset (clamped to its range), 300 ms ease-out. After
  // the next two frames when an edit starts, after the frame after a save.
  void scrollRequested(double offset, bool afterTwoFrames);
  // Take the focus from the editor and, after the frame, give it to the table.
  void tableFocusRequested();
  // After the frame, the edited row's editor takes the focus.
  void editorFocusRequested();

 private:
  friend class ParameterRowsModel;
  struct EditSession {
    QString name;
    QString text;
    int cursor = 0;
    QString errorText;
    bool saving = false;
  };

  void recompute(bool developerMode);
  void rowsChanged();
  std::optional<size_t> indexOf(const QString& name) const;
  void scrollToParam(const QString& name);
  void showToast(const QString& text);
  void onAircraftChanged(const MaintenanceAircraftPtr& next);
  void finishOperation(const QString& name, const ParameterEditOutcome& outcome);

  ActiveMaintenanceAircraft& _activeAircraft;
  Holder<bool>& _developerMode;
  Holder<bool>& _onscreenKeyboard;
  UserReporter& _reporter;
  Clock& _clock;
  ParameterRowsModel _rows{*this};

  QString _searchQuery;
  std::vector<Parameter> _params;  // as loaded; edits replace values in place
  std::vector<size_t> _visible;    // indices into _params, display order
  std::optional<QString> _loadError;
  bool _isLoading = false;
  std::optional<EditSession> _editing;
  std::optional<QString> _highlightedName;
  bool _lastDeveloperMode = false;
  MaintenanceAircraftPtr _rememberedAircraft;
  QString _toastText;
  bool _toastVisible = false;
  Timer _toastTimer;
  std::vector<Timer> _highlightTimers;
  Timer _firstLoad;
  Subscription _aircraftSubscription;
  Subscription _developerModeSubscription;
  Subscription _keyboardSubscription;
  Subscription _barsSubscription;
};
