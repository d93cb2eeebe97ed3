#pragma once
// The calibration page's log: one row per status text ("line"), oldest first, following
// the active aircraft's status-text log (status_text_log.h).
//
// follow() makes the rows those of the log: the texts the rows lack are appended and the
// texts the log let go are removed from the top, so a new text costs one row (and the
// row the log dropped for it), however long the log; a log other than the one followed,
// or one that moved on further than it keeps, replaces every row. Event loop only.

#include <cstdint>
#include <deque>
#include <memory>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kelvane/drone_controller/status_text_log.h"

class StatusTextLines : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the calibration page's state.")

 public:
  enum Role { lineRole = Qt::UserRole + 1 };
  explicit StatusTextLines(QObject* parent = nullptr);

  void follow(const StatusTextLogView& view);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  void replaceAll(const std::shared_ptr<const StatusTextLog>& log);

  std::deque<QString> _lines;
  uint64_t _first = 0;  // the log's number of the first row's text
  std::weak_ptr<const StatusTextLog> _followed;
};
