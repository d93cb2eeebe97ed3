#pragma once
// LogViewerState: the application log viewer's state (route "/logs").
//
// A load reads the log (loadLogLines) in a later turn of the event loop, so that the
// page shows it running; a new load replaces a pending one, and a load whose state has
// gone never runs. Loads happen on refresh() and whenever setLocale() is given a locale
// other than the one of the last load (the first call included), since the notices are in
// the active language. The file is neither watched nor read on a timer.
// The selected level (none: every level) lasts for the state's life and survives reloads;
// choosing one filters the loaded lines without reading the file again.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/settings/log_file_reader.h"
#include "common/time/monotonic_clock.h"

// The shown lines, one row each: roles "text" and "color".
class LogLinesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")

 public:
  enum Role { textRole = Qt::UserRole + 1, colorRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setLines(std::vector<LogLine> lines);
  const std::vector<LogLine>& lines() const { return _lines; }

 private:
  std::vector<LogLine> _lines;
};

class LogViewerState;

// The filter bar's chips, one per level from Debug to Error: roles "level" (the
// LogViewerState::Level's number), "label" (the level's name, the same in every
// language), "selected" (the level is the one shown) and "levelColor".
class LogLevelChipsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")

 public:
  enum Role { levelRole = Qt::UserRole + 1, labelRole, selectedRole, levelColorRole };
  explicit LogLevelChipsModel(const LogViewerState& viewer, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The selection changed: every chip's "selected" may differ.
  void selectionChanged();

 private:
  const LogViewerState& _viewer;
};

class LogViewerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the station for its page.")
  Q_PROPERTY(QString logFilePath READ logFilePath NOTIFY loadChanged)
  Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadChanged)
  Q_PROPERTY(QString loadError READ loadError NOTIFY loadChanged)
  Q_PROPERTY(bool noEntries READ noEntries NOTIFY shownChanged)
  Q_PROPERTY(Level selectedLevel READ selectedLevel NOTIFY shownChanged)
  Q_PROPERTY(LogLinesModel* lines READ lines CONSTANT)
  Q_PROPERTY(LogLevelChipsModel* levels READ levels CONSTANT)

 public:
  // QML reads the levels by these names (a QML enum name starts with a capital).
  enum class LoadState { Running, Failed, Finished };
  Q_ENUM(LoadState)
  // The filter's level: None (every level) or a LogViewerLevel, of the same number.
  enum class Level { None = -1, Debug, Info, Warning, Error };
  Q_ENUM(Level)

  // The path of the file the logger writes; none or empty when it writes to the console.
  using LogFilePath = std::function<std::optional<QString>()>;
  // The notices in the active language.
  using NoticeTexts = std::function<LogNoticeTexts()>;

  // logFilePath empty: the process-wide logger's; noticeTexts empty: the translations of
  // the log viewer page.
  LogViewerState(Clock& clock, LogFilePath logFilePath = {}, NoticeTexts noticeTexts = {}, QObject* parent = nullptr);

  QString logFilePath() const { return _path.value_or(QString()); }
  LoadState loadState() const { return _loadState; }
  QString loadError() const { return _loadError; }
  bool noEntries() const { return _loadState == LoadState::Finished && _model.rowCount() == 0; }
  Level selectedLevel() const { return _selected ? static_cast<Level>(*_selected) : Level::None; }
  LogLinesModel* lines() { return &_model; }
  LogLevelChipsModel* levels() { return &_levels; }
  const std::vector<LogLine>& loadedLines() const { return _loaded; }

  // A tap on a chip: selects its level, or clears the selection when it is selected.
  Q_INVOKABLE void tapLevel(int level);
  Q_INVOKABLE void refresh();
  // The active locale; a different one from the last load's loads again.
  Q_INVOKABLE void setLocale(const QString& locale);
  // A level's colour; Info's for a number that names no level.
  static QColor levelColor(int level);

 signals:
  void loadChanged();
  void shownChanged();

 private:
  void runLoad();
  void applyFilter();

  Clock& _clock;
  LogFilePath _logFilePath;
  NoticeTexts _noticeTexts;
  std::optional<QString> _path;
  std::optional<QString> _loadedLocale;
  LoadState _loadState = LoadState::Finished;
  QString _loadError;
  std::vector<LogLine> _loaded;
  std::optional<LogViewerLevel> _selected;
  LogLinesModel _model;
  LogLevelChipsModel _levels{*this, this};
  Timer _pendingLoad;
};
