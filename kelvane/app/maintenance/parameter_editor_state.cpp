/*
 * Runs the parameter editor page and exposes its rows to the list view. A load fills `_params`,
 * and `recompute` turns that into `_visible`, a filtered and sorted list of indices that the rows
 * model resolves on each read, so the two vectors must stay in step. Edits live in one optional
 * session: a key press in the editor updates its text, `handleCommit` or `handleReset` marks it as
 * saving, and `commitEdit` or `resetParameter` talks to the aircraft. The coroutines that wait for
 * the aircraft hold a `QPointer` to the state and test it before touching members again. After a
 * success the value is written into `_params` by name and the rows are repainted without a new
 * sort.
 */
#include "kelvane/app/maintenance/parameter_editor_state.h"

#include <QtGlobal>

#include "common/logger/logger.h"
#include "common/text/pilots_comma.h"

#include "kelvane/app/maintenance/maintenance_texts.h"

namespace {

// The literals passed in are wrapped in `QT_TRANSLATE_NOOP` at the call site, which lets Qt's
// tools extract them, while the lookup itself happens here at run time.
QString parameterPageText(const char* text) { return maintenanceText(kParameterPageContext, text); }

}  // namespace

// The order of the tests is the priority: row 3 being edited with a modified value is marked
// editing, and only a row with no flag set falls through to its stripe. Positions count from zero,
// so the first row is `plainEven`.
ParameterRowMark parameterRowMark(int index, bool highlighted, bool editing, bool dimmed, bool modified) {
  if (highlighted) return ParameterRowMark::highlighted;
  if (editing) return ParameterRowMark::editing;
  if (dimmed) return ParameterRowMark::dimmed;
  if (modified) return ParameterRowMark::modified;
  return index % 2 == 1 ? ParameterRowMark::plainOdd : ParameterRowMark::plainEven;
}

// ---- rows model -------------------------------------------------------------------------

ParameterRowsModel::ParameterRowsModel(ParameterEditorState& page) : _page(page) {}

// The list is flat: Qt asks with a valid parent for the children of a row, and a row has none.
int ParameterRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_page._visible.size());
}

QVariant ParameterRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= int(_page._visible.size())) return {};
  // Two steps lead from a display row to its parameter: `_visible` maps the row to an index, and
  // `_params` holds the record. With `_visible` = {4, 0}, row 0 shows `_params[4]`.
  const Parameter& p = _page._params[_page._visible[size_t(index.row())]];
  const QString name = QString::fromStdString(p.name);
  // The edited row is matched by name and not by position, so the edit stays with its parameter
  // when a new search text or developer mode reorders the list.
  const bool editing = _page._editing && _page._editing->name == name;
  const bool dimmed = _page._editing && !editing;
  const bool highlighted = _page._highlightedName == name;
  const bool modified = isModified(p);
  switch (role) {
    case NameRole:
    case Qt::DisplayRole:
      return name;
    case ValueTextRole:
      return formatParam(p.value, p.valueType);
    case DefaultTextRole:
      return formatParam(p.defaultValue, p.valueType);
    case IsEditingRole:
      return editing;
    case IsDimmedRole:
      return dimmed;
    case IsModifiedRole:
      return modified;
    case IsHighlightedRole:
      return highlighted;
    case MarkRole:
      return int(parameterRowMark(index.row(), highlighted, editing, dimmed, modified));
    default:
      return {};
  }
}

QHash<int, QByteArray> ParameterRowsModel::roleNames() const {
  return {{NameRole, "name"},
          {ValueTextRole, "valueText"},
          {DefaultTextRole, "defaultText"},
          {IsEditingRole, "isEditing"},
          {IsDimmedRole, "isDimmed"},
          {IsModifiedRole, "isModified"},
          {IsHighlightedRole, "isHighlighted"},
          {MarkRole, "mark"}};
}

// ---- page state ---------------------------------------------------------------------------

ParameterEditorState::ParameterEditorState(ActiveMaintenanceAircraft& activeAircraft, Holder<bool>& developerMode,
                                           Holder<bool>& onscreenKeyboard, UserReporter& reporter, Clock& clock,
                                           QObject* parent)
    : QObject(parent),
      _activeAircraft(activeAircraft),
      _developerMode(developerMode),
      _onscreenKeyboard(onscreenKeyboard),
      _reporter(reporter),
      _clock(clock) {
  // The first load comes from the timer below. Remembering the current aircraft keeps a later
  // notification for that same one from loading the table again.
  _rememberedAircraft = activeAircraft.value();
  _aircraftSubscription = activeAircraft.listen(
      [this](const MaintenanceAircraftPtr&, const MaintenanceAircraftPtr& next) { onAircraftChanged(next); });
  _developerModeSubscription = developerMode.listen([this](bool, bool next) {
    if (next != _lastDeveloperMode) recompute(next);
  });
  _keyboardSubscription = onscreenKeyboard.listen([this](bool, bool) { emit onscreenKeyboardChanged(); });
  _barsSubscription = reporter.listenBars([this](const void* owner) {
    // Bars announced with this state as owner are its own toast and must not hide it. Another
    // owner's bar hides a visible toast early, and its timer is dropped with it.
    if (owner == this || !_toastVisible) return;
    _toastTimer.reset();
    _toastVisible = false;
    emit toastChanged();
  });
  // Besides building the list, which is still empty here, this sets `_lastDeveloperMode`, which
  // the later recomputations and the listener above rely on.
  recompute(developerMode.value());
  // Loading is put off until construction is over, because nothing outside can be connected to
  // this object's signals before then.
  _firstLoad = _clock.singleShot(Millis(0), [this] { auto loading = loadParameters(); });
}

ParameterEditorState::~ParameterEditorState() = default;

void ParameterEditorState::onAircraftChanged(const MaintenanceAircraftPtr& next) {
  // A null aircraft starts no load but is still remembered, so the same aircraft coming back after
  // a gap counts as new and is read again.
  const bool reload = next && next != _rememberedAircraft;
  _rememberedAircraft = next;
  if (reload) auto loading = loadParameters();
}

void ParameterEditorState::setSearchQuery(const QString& query) {
  if (query == _searchQuery) return;
  _searchQuery = query;
  emit searchQueryChanged();
  recompute(_lastDeveloperMode);
}

QString ParameterEditorState::entriesText() const {
  return QString::number(_visible.size()) + parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", " entries"));
}

// Counts visible rows only, so the number follows the search text and developer mode. `isModified`
// compares the formatted texts: a difference too small to be displayed does not count.
int ParameterEditorState::modifiedCount() const {
  int n = 0;
  for (size_t i : _visible) n += isModified(_params[i]) ? 1 : 0;
  return n;
}

QString ParameterEditorState::modifiedBadgeText() const {
  const int n = modifiedCount();
  return n == 0 ? QString() : QString::number(n) + parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", " modified"));
}

// Stays empty while loading or after a failed load, since `showEmptyState` is false then and the
// page has other properties for both cases.
QString ParameterEditorState::emptyText() const {
  if (!showEmptyState()) return {};
  return _searchQuery.isEmpty()
             ? parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", "No parameters loaded"))
             : parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", "No results for current filter"));
}

std::vector<Parameter> ParameterEditorState::visibleParameters() const {
  std::vector<Parameter> out;
  for (size_t i : _visible) out.push_back(_params[i]);
  return out;
}

// Searches the whole table, unlike `indexOf`, so an edited parameter that the search text has
// since hidden can still be checked and saved. The result is a copy that stays valid when a load
// replaces `_params`.
std::optional<Parameter> ParameterEditorState::parameter(const QString& name) const {
  for (const Parameter& p : _params)
    if (QString::fromStdString(p.name) == name) return p;
  return std::nullopt;
}

bool ParameterEditorState::isRowModified(int row) const {
  if (row < 0 || row >= int(_visible.size())) return false;
  return isModified(_params[_visible[size_t(row)]]);
}

// `_visible` may change only between the begin and end calls, or the view would work with a stale
// row count. `listChanged` follows so that the counts and the empty text are read from the new
// list.
void ParameterEditorState::recompute(bool developerMode) {
  _lastDeveloperMode = developerMode;
  _rows.beginResetModel();
  _visible = visibleParameterIndices(_params, _searchQuery, developerMode);
  _rows.endResetModel();
  emit listChanged();
}

void ParameterEditorState::rowsChanged() {
  // The whole range is announced because starting or ending an edit changes the dimming of the
  // other rows too. An empty list has no last row to name.
  if (!_visible.empty()) emit _rows.dataChanged(_rows.index(0), _rows.index(int(_visible.size()) - 1));
  emit listChanged();
}

// Returns the display row, not the index into `_params`, and nothing when the parameter is
// filtered out.
std::optional<size_t> ParameterEditorState::indexOf(const QString& name) const {
  for (size_t row = 0; row < _visible.size(); ++row)
    if (QString::fromStdString(_params[_visible[row]].name) == name) return row;
  return std::nullopt;
}

void ParameterEditorState::refresh() { auto loading = loadParameters(); }

Task<> ParameterEditorState::loadParameters() {
  QPointer<ParameterEditorState> self(this);
  cancelEdit();
  _loadError.reset();
  _isLoading = true;
  emit loadStateChanged();
  emit listChanged();
  MaintenanceAircraftPtr aircraft = _activeAircraft.value();
  if (!aircraft) {
    _isLoading = false;
    emit loadStateChanged();
    emit listChanged();
    co_return;
  }
  auto reading = aircraft->getAllParameters();
  Result<ParameterTable> table = co_await std::move(reading);
  if (!self) co_return;
  _isLoading = false;
  if (table.ok()) {
    _loadError.reset();
    std::vector<Parameter> params;
    for (const auto& [name, record] : table.value()) {
      // A record that cannot be converted is logged and left out, and the rest of the table still
      // loads.
      if (auto p = fromParameterValue(record)) {
        params.push_back(std::move(*p));
      } else {
        // The aircraft's record cannot be shown as a number: said with its name, once a load.
        const bool known = enumValueName(record.value_type) != nullptr;
        logError("Parameter " + record.name + " not shown: " +
                 (known ? "its value or default has fewer bytes than its type " + toString(record.value_type)
                        : "its value type " + toString(record.value_type) + " is not one the station reads"));
      }
    }
    _params = std::move(params);
  } else {
    _loadError = isRequestTimeout(table.error())
                     ? parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", "Timeout"))
                     : parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", "Internal error"));
    // Must come before the clear: ending an edit announces changed rows, and the view may answer
    // by reading `_params` through the old `_visible`.
    cancelEdit();
    _params.clear();
  }
  emit loadStateChanged();
  // The indices in `_visible` belong to the previous table, so both outcomes need them rebuilt.
  recompute(_lastDeveloperMode);
}

// Starting on the row already being edited does nothing, which keeps the text typed so far.
// Starting on another row replaces the session and drops its unsaved text.
void ParameterEditorState::startEdit(const QString& name) {
  if (_editing && _editing->name == name) return;
  auto row = indexOf(name);
  if (!row) return;
  const Parameter& p = _params[_visible[*row]];
  EditSession session;
  session.name = name;
  // The editor opens with the rounded display text; `commitEdit` recognises that text and then
  // keeps the full value.
  session.text = formatParam(p.value, p.valueType);
  session.cursor = int(session.text.size());
  _editing = std::move(session);
  emit editChanged();
  rowsChanged();
  emit editorFocusRequested();
  emit scrollRequested(double(*row) * kRowHeight, true);
}

void ParameterEditorState::cancelEdit() {
  // Emitted even when no edit is open; `resetParameter` relies on this to hand the focus back
  // after it has closed the session itself.
  emit tableFocusRequested();
  if (!_editing) return;
  _editing.reset();
  emit editChanged();
  rowsChanged();
}

void ParameterEditorState::editTextEdited(const QString& text, int cursor) {
  if (!_editing) return;
  auto p = parameter(_editing->name);
  if (!p) return;
  // This check is lenient and blocks nothing: a lone "-" shows no error because more may follow,
  // while `commitEdit` parses the text again and refuses it.
  EditorText next = editorTextAfterChange(text, cursor, p->valueType, pilotsComma());
  _editing->text = next.text;
  _editing->cursor = next.cursor;
  _editing->errorText = next.errorText;
  emit editChanged();
}

// Escape is reported as handled even when no row is being edited; it then only asks for the table
// focus.
bool ParameterEditorState::handleKey(int key) {
  if (key != Qt::Key_Escape) return false;
  cancelEdit();
  return true;
}

void ParameterEditorState::commit() { auto committing = handleCommit(); }
void ParameterEditorState::resetToDefault() { auto resetting = handleReset(); }

void ParameterEditorState::finishOperation(const QString& name, const ParameterEditOutcome& outcome) {
  // The row's own state: only the row still being edited shows the outcome (a row that
  // left edit mode has dropped its error and saving flag; a save or a cancel ended the
  // edit already).
  if (!_editing || _editing->name != name) return;
  // Saved and cancelled leave nothing to show. `noSuchParameter` carries no text, so the row just
  // stops saving.
  if (outcome.kind != ParameterEditOutcome::Kind::failed && outcome.kind != ParameterEditOutcome::Kind::noSuchParameter)
    return;
  _editing->saving = false;
  _editing->errorText = outcome.errorText;
  emit editChanged();
}

Task<> ParameterEditorState::handleCommit() {
  if (!_editing) co_return;
  QPointer<ParameterEditorState> self(this);
  // Name and text are copied because the session can end or move to another row while the aircraft
  // is awaited.
  const QString name = _editing->name;
  const QString text = _editing->text.trimmed();
  _editing->saving = true;
  _editing->errorText.clear();
  emit editChanged();
  auto committing = commitEdit(name, text);
  const ParameterEditOutcome outcome = co_await std::move(committing);
  if (!self) co_return;
  finishOperation(name, outcome);
}

// Ignores whatever is typed in the editor; only the name of the edited row matters.
Task<> ParameterEditorState::handleReset() {
  if (!_editing) co_return;
  QPointer<ParameterEditorState> self(this);
  const QString name = _editing->name;
  _editing->saving = true;
  _editing->errorText.clear();
  emit editChanged();
  auto resetting = resetParameter(name);
  const ParameterEditOutcome outcome = co_await std::move(resetting);
  if (!self) co_return;
  finishOperation(name, outcome);
}

// The arguments are taken by value so that the coroutine owns them across the wait. Nothing is
// sent until the text is non-empty, the parameter is known, the number parses and an aircraft is
// active.
Task<ParameterEditOutcome> ParameterEditorState::commitEdit(QString name, QString text) {
  QPointer<ParameterEditorState> self(this);
  if (text.isEmpty()) {
    cancelEdit();
    co_return ParameterEditOutcome{ParameterEditOutcome::Kind::cancelled, {}};
  }
  auto found = parameter(name);
  if (!found) co_return ParameterEditOutcome{ParameterEditOutcome::Kind::noSuchParameter, {}};
  const Parameter p = *found;
  ParsedNumber parsed = parseCommitText(text, p.valueType, pilotsComma());
  if (!parsed.value) co_return ParameterEditOutcome::failure(parsed.errorText);
  // The shown form is rounded (six digits of a float32, eight decimals of a float64): that
  // text saved as it stands, or typed back with the pilot's mark (kept as typed where a
  // comma may group thousands), sends the value held, never its rounding in its place.
  // Another text sends what it reads.
  const QString pointed = QString::fromStdString(decimal_text::inStationForm(text.toStdString()));
  // For example, a float32 holding 123.4567 is shown as "123.457". Saving that text untouched
  // sends 123.4567 again, while typing "123.46" sends 123.46.
  const ParameterNumber value = pointed == formatParam(p.value, p.valueType) ? p.value : *parsed.value;
  MaintenanceAircraftPtr aircraft = _activeAircraft.value();
  if (!aircraft) co_return ParameterEditOutcome::failure(parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", "No drone registered")));
  ParameterValue record(p.name, p.valueType, encodeParameterNumber(value, p.valueType),
                        encodeParameterNumber(p.defaultValue, p.valueType), p.parameterSpace);
  const Status sent = co_await aircraft->setParameter(std::move(record));
  // The error return comes ahead of the `self` test because it uses no member; the caller makes
  // its own test before showing the text.
  if (!sent.ok()) co_return ParameterEditOutcome::failure(QString::fromStdString(userText(*sent.error())));
  if (!self) co_return ParameterEditOutcome{};  // sent and taken; the page is gone
  // Looked up again by name, since a load may have replaced the vector during the wait and an
  // index from before could point elsewhere.
  for (Parameter& held : _params)
    if (held.name == p.name) held.value = value;  // as parsed, not rounded to single precision
  cancelEdit();
  // `cancelEdit` repaints only if an edit was still open, so the new value needs this call when
  // the pilot had already left the row.
  rowsChanged();
  showToast(name + parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", " updated")));
  scrollToParam(name);
  co_return ParameterEditOutcome{};
}

Task<ParameterEditOutcome> ParameterEditorState::resetParameter(QString name) {
  QPointer<ParameterEditorState> self(this);
  auto found = parameter(name);
  if (!found) co_return ParameterEditOutcome{ParameterEditOutcome::Kind::noSuchParameter, {}};
  const Parameter p = *found;
  MaintenanceAircraftPtr aircraft = _activeAircraft.value();
  if (!aircraft) co_return ParameterEditOutcome::failure(parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", "No drone registered")));
  // After a reset value and default are equal, so one encoding serves both fields of the record.
  const Bytes encoded = encodeParameterNumber(p.defaultValue, p.valueType);
  ParameterValue record(p.name, p.valueType, encoded, encoded, p.parameterSpace);
  const Status sent = co_await aircraft->setParameter(std::move(record));
  if (!sent.ok()) co_return ParameterEditOutcome::failure(QString::fromStdString(userText(*sent.error())));
  if (!self) co_return ParameterEditOutcome{};  // sent and taken; the page is gone
  for (Parameter& held : _params)
    if (held.name == p.name) held.value = held.defaultValue;
  if (_editing) {
    // Closed directly and not through `cancelEdit`, which would ask for the table focus here,
    // before the highlight and the scroll.
    _editing.reset();
    emit editChanged();
  }
  _highlightedName = name;
  _highlightTimers.push_back(_clock.singleShot(kHighlightDuration, [this, name] {
    // A later reset may have moved the highlight. If A is reset at 0 s and B at 1 s, A's timer
    // finds B at 3 s and leaves it, and B's own timer clears it at 4 s.
    if (_highlightedName != name) return;
    _highlightedName.reset();
    rowsChanged();
  }));
  rowsChanged();
  showToast(name + parameterPageText(QT_TRANSLATE_NOOP("ParameterSettingsDialog", " reset to default")));
  scrollToParam(name);
  // The session is already closed, so what this adds is the request to focus the table.
  cancelEdit();
  co_return ParameterEditOutcome{};
}

void ParameterEditorState::scrollToParam(const QString& name) {
  // The offset is the row's top edge: row 10 gives 480. A parameter hidden by the filter causes no
  // scroll.
  if (auto row = indexOf(name)) emit scrollRequested(double(*row) * kRowHeight, false);
}

void ParameterEditorState::showToast(const QString& text) {
  // The reporter decides when to run this callback, so it tests that the state still exists. The
  // text and flag are set before the signals, so that slots read the new values.
  _reporter.showBar(this, [self = QPointer<ParameterEditorState>(this), text] {
    if (!self) return;
    self->_toastText = text;
    self->_toastVisible = true;
    self->_toastTimer = self->_clock.singleShot(kToastDuration, [s = self.data()] {
      s->_toastVisible = false;
      emit s->toastChanged();
    });
    emit self->toastChanged();
    emit self->toastRequested(text);
  });
}
