#pragma once
// RowReader: typed reads of one row map with a sticky first error, for the records'
// fromMap. "Required" reads fail on a missing column, a NULL or a value of another kind;
// the "...Or" reads take the fallback for a missing column or a NULL and fail only on a
// value of another kind. Once a read has failed, later reads give their fallback and
// the first error is kept. Error texts name the column and the kinds, never the value.

#include <cstdint>
#include <limits>

#include <QString>
#include <QVariant>

#include "common/errors/result.h"
#include "kelvane/storage/sql_value.h"
#include "kelvane/storage/sqlite_database.h"

class RowReader {
 public:
  explicit RowReader(const SqlRow& row) : _row(row) {}

  bool has(const char* column) const { return _row.contains(QLatin1String(column)); }
  QVariant raw(const char* column) const { return _row.value(QLatin1String(column)); }

  qint64 integer(const char* column) { return integerOr(column, 0, true); }
  qint64 integerOr(const char* column, qint64 fallback) { return integerOr(column, fallback, false); }
  // An integer that must fit in [min, max].
  qint64 integerIn(const char* column, qint64 min, qint64 max) { return checkRange(column, integer(column), min, max); }
  qint64 integerInOr(const char* column, qint64 min, qint64 max, qint64 fallback) {
    return checkRange(column, integerOr(column, fallback), min, max);
  }
  int int32(const char* column) {
    return static_cast<int>(integerIn(column, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  int int32Or(const char* column, int fallback) {
    return static_cast<int>(
        integerInOr(column, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fallback));
  }
  uint32_t uint32(const char* column) { return static_cast<uint32_t>(integerIn(column, 0, 0xFFFFFFFFLL)); }

  // Any number; an integer is taken as a real number.
  double number(const char* column) { return numberOr(column, 0.0, true); }
  double numberOr(const char* column, double fallback) { return numberOr(column, fallback, false); }

  QString text(const char* column) { return textOr(column, QString(), true); }
  QString textOr(const char* column, const QString& fallback) { return textOr(column, fallback, false); }

  void fail(const QString& message) {
    if (!_error) _error = makeInternalError(message.toStdString());
  }
  bool failed() const { return bool(_error); }
  const ErrorPtr& error() const { return _error; }

 private:
  // Present and not NULL; reports a missing or NULL column when required.
  bool present(const char* column, bool required) {
    if (_error) return false;
    if (!has(column)) {
      if (required) fail(QStringLiteral("Column '%1' is missing").arg(QLatin1String(column)));
      return false;
    }
    if (isSqlNull(raw(column))) {
      if (required) fail(QStringLiteral("Column '%1' is NULL").arg(QLatin1String(column)));
      return false;
    }
    return true;
  }
  void wrongKind(const char* column, const char* expected) {
    fail(QStringLiteral("Column '%1' holds %2, expected %3")
             .arg(QLatin1String(column), sqlKindName(raw(column)), QLatin1String(expected)));
  }
  qint64 integerOr(const char* column, qint64 fallback, bool required) {
    if (!present(column, required)) return fallback;
    QVariant v = raw(column);
    if (!isSqlInteger(v)) {
      wrongKind(column, "integer");
      return fallback;
    }
    return v.toLongLong();
  }
  double numberOr(const char* column, double fallback, bool required) {
    if (!present(column, required)) return fallback;
    QVariant v = raw(column);
    if (!isSqlNumber(v)) {
      wrongKind(column, "number");
      return fallback;
    }
    return v.toDouble();
  }
  QString textOr(const char* column, const QString& fallback, bool required) {
    if (!present(column, required)) return fallback;
    QVariant v = raw(column);
    if (!isSqlText(v)) {
      wrongKind(column, "text");
      return fallback;
    }
    return v.toString();
  }
  qint64 checkRange(const char* column, qint64 v, qint64 min, qint64 max) {
    if (_error) return v < min ? min : (v > max ? max : v);
    if (v < min || v > max) {
      fail(QStringLiteral("Column '%1' is out of range").arg(QLatin1String(column)));
      return min;
    }
    return v;
  }

  const SqlRow& _row;
  ErrorPtr _error;
};
