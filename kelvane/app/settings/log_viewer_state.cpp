/*
 * Connects the log reader to the page through two list models. A load request only marks the state
 * as running and sets a timer; runLoad later fetches the path and notices, keeps the full result
 * in _loaded and passes it through applyFilter into the line model. A chip tap changes _selected
 * and takes the same last step, so _loaded stays complete and clearing the filter needs no new
 * read. The chips hold no selection of their own but ask the state for it.
 */
#include "kelvane/app/settings/log_viewer_state.h"

#include "common/logger/logger.h"
#include "kelvane/app/settings/settings_texts.h"

namespace {
constexpr char kLogsContext[] = "LogsPage";

LogNoticeTexts translatedNotices() {
  LogNoticeTexts texts;
  texts.consoleOnly =
      settingsText(kLogsContext, "No log file available. Logs are only written to file in release builds.");
  texts.missingFile = settingsText(kLogsContext, "Log file does not exist yet:");
  texts.tailUnreadable = settingsText(kLogsContext, "Failed to read log file.");
  texts.empty = settingsText(kLogsContext, "Log file is empty.");
  return texts;
}

std::optional<QString> loggerFilePath() {
  const std::optional<std::string> path = getCurrentLogFilePath();
  if (!path) return std::nullopt;
  return QString::fromStdString(*path);
}
}  // namespace

int LogLinesModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(_lines.size());
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const LogLine& line = _lines[static_cast<std::size_t>(index.row())];
  if (role == textRole || role == Qt::DisplayRole) return line.text;
  if (role == colorRole) return logLevelColor(line.level);
  return {};
}

QHash<int, QByteArray> LogLinesModel::roleNames() const { return {{textRole, "text"}, {colorRole, "color"}}; }

void LogLinesModel::setLines(std::vector<LogLine> lines) {
  // The swap has to sit between the two reset calls, so that attached views drop their old rows
  // and read the new ones.
  beginResetModel();
  _lines = std::move(lines);
  endResetModel();
}

// The state builds this model while it is itself under construction, so the constructor may only
// keep the reference and not call into it.
LogLevelChipsModel::LogLevelChipsModel(const LogViewerState& viewer, QObject* parent)
    : QAbstractListModel(parent), _viewer(viewer) {}

int LogLevelChipsModel::rowCount(const QModelIndex& parent) const {
  // Counted from the last level, error: 3 + 1 = 4 chips. A level added after it would need this
  // count, the name table and the range checks changed together.
  return parent.isValid() ? 0 : static_cast<int>(LogViewerLevel::error) + 1;
}

QVariant LogLevelChipsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  // The row number is the level number, which also indexes the names below, so their order must
  // follow the enum.
  const int level = index.row();
  switch (role) {
    case levelRole: return level;
    case Qt::DisplayRole:
    case labelRole: {
      // In the active language, from the log page's catalogue.
      static const char* const kNames[] = {QT_TRANSLATE_NOOP("LogsPage", "DEBUG"), QT_TRANSLATE_NOOP("LogsPage", "INFO"),
                                           QT_TRANSLATE_NOOP("LogsPage", "WARNING"),
                                           QT_TRANSLATE_NOOP("LogsPage", "ERROR")};
      return settingsText("LogsPage", kNames[level]);
    }
    // With nothing selected the state answers None, -1, which equals no row, so no chip is marked.
    case selectedRole: return static_cast<int>(_viewer.selectedLevel()) == level;
    case levelColorRole: return LogViewerState::levelColor(level);
    default: return {};
  }
}

QHash<int, QByteArray> LogLevelChipsModel::roleNames() const {
  return {{levelRole, "level"}, {labelRole, "label"}, {selectedRole, "selected"}, {levelColorRole, "levelColor"}};
}

void LogLevelChipsModel::selectionChanged() { emit dataChanged(index(0), index(rowCount() - 1), {selectedRole}); }

LogViewerState::LogViewerState(Clock& clock, LogFilePath logFilePath, NoticeTexts noticeTexts, QObject* parent)
    : QObject(parent),
      _clock(clock),
      _logFilePath(logFilePath ? std::move(logFilePath) : LogFilePath(loggerFilePath)),
      _noticeTexts(noticeTexts ? std::move(noticeTexts) : NoticeTexts(translatedNotices)),
      _model(this) {}

// Levels pass between the two enums by plain number, so the first and last must agree.
static_assert(static_cast<int>(LogViewerState::Level::Debug) == static_cast<int>(LogViewerLevel::debug) &&
              static_cast<int>(LogViewerState::Level::Error) == static_cast<int>(LogViewerLevel::error));

// With nothing selected, tapping 2 shows warnings, tapping 3 then moves to errors, and 3 again
// clears the filter. Numbers outside 0 to 3 are ignored.
void LogViewerState::tapLevel(int level) {
  if (level < 0 || level > static_cast<int>(LogViewerLevel::error)) return;
  const auto tapped = static_cast<LogViewerLevel>(level);
  if (_selected == tapped) _selected.reset();
  else _selected = tapped;
  // Must follow the change of _selected, because the chips read it back through the state.
  _levels.selectionChanged();
  applyFilter();
}

// The old lines stay in the model until the load ends. shownChanged is emitted although they are
// unchanged, because noEntries also depends on the load state.
void LogViewerState::refresh() {
  _loadState = LoadState::Running;
  _loadError.clear();
  _pendingLoad = _clock.singleShot(Millis(0), [this] { runLoad(); });
  emit loadChanged();
  emit shownChanged();
}

void LogViewerState::setLocale(const QString& locale) {
  // An unset locale differs from every string, so even an empty first locale loads.
  if (_loadedLocale == locale) return;
  // Recorded when the load is requested, not when it succeeds: after a failure the same locale
  // does not load again, but refresh() does.
  _loadedLocale = locale;
  refresh();
}

void LogViewerState::runLoad() {
  // Path and notices are asked for at each load, so a changed log path or language takes effect.
  _path = _logFilePath();
  Result<std::vector<LogLine>> loaded = loadLogLines(_path, _noticeTexts());
  if (loaded.ok()) {
    _loaded = std::move(loaded.value());
    _loadState = LoadState::Finished;
  } else {
    // Lines of an earlier load are dropped, so the filter step below empties the model beside the
    // error.
    _loaded.clear();
    _loadError = QString::fromStdString(userText(*loaded.error()));
    _loadState = LoadState::Failed;
  }
  // Runs after _loadState is set, since shownChanged makes readers evaluate noEntries from both
  // the state and the model.
  applyFilter();
  emit loadChanged();
}

void LogViewerState::applyFilter() {
  _model.setLines(filterLogLines(_loaded, _selected));
  emit shownChanged();
}

QColor LogViewerState::levelColor(int level) {
  // The range is checked before the cast, so no number outside the enum reaches logLevelColor.
  if (level < 0 || level > static_cast<int>(LogViewerLevel::error)) return logLevelColor(LogViewerLevel::info);
  return logLevelColor(static_cast<LogViewerLevel>(level));
}
