#pragma once
// Kind tests of the values in a row map (see sqlite_database.h for how SQLite storage
// classes arrive). Row readers use them to tell a missing column, a NULL, an integer, a
// real number and text apart; maps built by hand (tests, other callers) may hold any
// integer type, so every integer QMetaType counts as an integer. A bool is not an integer.

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// NULL: an invalid QVariant or one holding nullptr.
inline bool isSqlNull(const QVariant& v) {
  return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

inline bool isSqlInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

inline bool isSqlReal(const QVariant& v) {
  return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// An integer or a real number.
inline bool isSqlNumber(const QVariant& v) { return isSqlInteger(v) || isSqlReal(v); }

inline bool isSqlText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

inline bool isSqlBool(const QVariant& v) { return v.typeId() == QMetaType::Bool; }

// Name of the value's kind, for error texts.
inline QString sqlKindName(const QVariant& v) {
  if (isSqlNull(v)) return QStringLiteral("NULL");
  if (isSqlInteger(v)) return QStringLiteral("integer");
  if (isSqlReal(v)) return QStringLiteral("real");
  if (isSqlText(v)) return QStringLiteral("text");
  if (isSqlBool(v)) return QStringLiteral("bool");
  return QString::fromLatin1(v.typeName());
}
