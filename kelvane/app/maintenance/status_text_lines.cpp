/*
 * Keeps the list model's rows in step with a status-text log that numbers its texts from its
 * start. The number of the first row plus the row count tells which text comes next, so follow()
 * works out what to remove and add without comparing any text.
 */
#include "kelvane/app/maintenance/status_text_lines.h"

StatusTextLines::StatusTextLines(QObject* parent) : QAbstractListModel(parent) {}

void StatusTextLines::follow(const StatusTextLogView& view) {
  const std::shared_ptr<const StatusTextLog>& log = view.log;
  if (!log) return;
  // Compares ownership, not addresses, so it holds even after the followed log is gone. With
  // nothing followed yet, any log counts as another one.
  const bool same = !_followed.owner_before(log) && !log.owner_before(_followed);
  const uint64_t next = _first + _lines.size();
  if (!same || next < log->firstKept() || next > log->appended()) {
    replaceAll(log);
    return;
  }
  // With rows 0 to 9 and a log now keeping 2 to 11, two rows go and texts 10 and 11 are added.
  if (const uint64_t gone = log->firstKept() - _first; gone > 0) {
    beginRemoveRows({}, 0, int(gone) - 1);
    _lines.erase(_lines.begin(), _lines.begin() + qsizetype(gone));
    _first += gone;
    endRemoveRows();
  }
  if (const uint64_t added = log->appended() - next; added > 0) {
    const int row = int(_lines.size());
    beginInsertRows({}, row, row + int(added) - 1);
    for (uint64_t n = next; n < log->appended(); ++n)
      _lines.push_back(QString::fromStdString(log->texts()[size_t(n - log->firstKept())]));
    endInsertRows();
  }
}

void StatusTextLines::replaceAll(const std::shared_ptr<const StatusTextLog>& log) {
  beginResetModel();
  _lines.clear();
  for (const std::string& text : log->texts()) _lines.push_back(QString::fromStdString(text));
  _first = log->firstKept();
  _followed = log;
  endResetModel();
}

int StatusTextLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_lines.size()); }

QVariant StatusTextLines::data(const QModelIndex& index, int role) const {
  if (role != lineRole || !index.isValid() || index.parent().isValid() || index.row() >= rowCount()) return {};
  return _lines[size_t(index.row())];
}

QHash<int, QByteArray> StatusTextLines::roleNames() const { return {{lineRole, "line"}}; }
