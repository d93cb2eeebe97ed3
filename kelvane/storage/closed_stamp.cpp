/*
 * Boils a database file down to one line of text, its identity, and keeps that line in a small
 * file beside it. writeClosedStamp() saves the identity, and takeClosedStamp() builds it afresh
 * and compares the two byte for byte. Both go through identityOf(), so changing its format makes
 * existing stamps mismatch.
 */
#include "kelvane/storage/closed_stamp.h"

#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <sys/stat.h>

namespace {

QString stampPath(const QString& dbPath) { return dbPath + QStringLiteral(".checked"); }

// The file as the stamp names it: size, modification time in nanoseconds, and the two
// change counters of SQLite's header (offsets 24 and 92), which every commit advances.
std::optional<QByteArray> identityOf(const QString& dbPath) {
  struct stat st {};
  const QByteArray encoded = QFile::encodeName(dbPath);
  if (::stat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  QFile file(dbPath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray header = file.read(100);
  // A file shorter than the 100-byte SQLite header has no identity, so it can neither be stamped
  // nor match a stamp.
  if (header.size() < 100) return std::nullopt;
  const qint64 mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return QByteArrayLiteral("kelvane closed stamp 1 ") + QByteArray::number(static_cast<qint64>(st.st_size)) + ' ' +
         QByteArray::number(mtimeNs) + ' ' + QByteArray::number(qFromBigEndian<quint32>(header.constData() + 24)) +
         ' ' + QByteArray::number(qFromBigEndian<quint32>(header.constData() + 92)) + '\n';
}

bool hasJournal(const QString& dbPath) {
  return QFileInfo::exists(dbPath + QStringLiteral("-journal")) || QFileInfo::exists(dbPath + QStringLiteral("-wal"));
}

}  // namespace

bool takeClosedStamp(const QString& dbPath) {
  QFile stamp(stampPath(dbPath));
  if (!stamp.open(QIODevice::ReadOnly)) return false;
  const QByteArray said = stamp.read(256);
  stamp.close();
  const bool removed = QFile::remove(stampPath(dbPath));
  // A stamp that cannot be removed is not believed: it would outlive this run and could still be
  // there after a crash. A journal or log means the main file alone is not the whole database.
  if (!removed || hasJournal(dbPath)) return false;
  const std::optional<QByteArray> now = identityOf(dbPath);
  return now && *now == said;
}

bool writeClosedStamp(const QString& dbPath) {
  if (hasJournal(dbPath)) return false;
  const std::optional<QByteArray> identity = identityOf(dbPath);
  if (!identity) return false;
  QSaveFile stamp(stampPath(dbPath));
  if (!stamp.open(QIODevice::WriteOnly)) return false;
  stamp.write(*identity);
  return stamp.commit();
}
