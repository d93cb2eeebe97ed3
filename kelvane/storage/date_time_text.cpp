#include "kelvane/storage/date_time_text.h"

#include <QRegularExpression>
#include <QTimeZone>

QDateTime localDateTime(TimePoint time) {
  qint64 micros = time.time_since_epoch().count();
  qint64 millis = micros / 1000;
  if (micros % 1000 < 0) --millis;
  return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
}

QString isoLocalText(TimePoint time) {
  qint64 micros = time.time_since_epoch().count();
  int subMillis = static_cast<int>(((micros % 1000) + 1000) % 1000);
  QString text = isoLocalText(localDateTime(time));
  if (subMillis != 0) text += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
  return text;
}

QString isoLocalText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      "^(\\d{4})-?(\\d\\d)-?(\\d\\d)"                       // date
      "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"  // time
      "(?:\\s?(Z|z|[-+]\\d\\d(?::?\\d\\d)?))?)?$"));          // zone
  QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  int millis = 0;
  if (!m.captured(7).isEmpty()) millis = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  QTime time(hour, minute, second, millis);
  if (!time.isValid()) return std::nullopt;
  QString zone = m.captured(8);
  if (zone.isEmpty()) {
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid()) return local;
    // A time the local clock skipped (the spring-forward gap of daylight saving: written
    // before the machine's zone changed): the instant it names at the offset in force
    // before the gap, which the clock shows as far past the gap as the text is into it
    // (02:30 in a gap from 02:00 to 03:00 reads 03:30). Offsets change at most once a day.
    const QDateTime asUtc(date, time, Qt::UTC);
    const int offsetBefore = asUtc.addDays(-1).toLocalTime().offsetFromUtc();
    const QDateTime moved = asUtc.addSecs(-offsetBefore).toLocalTime();
    if (!moved.isValid()) return std::nullopt;
    return moved;
  }
  int offsetSeconds = 0;
  if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
    QString digits = zone.mid(1).remove(QLatin1Char(':'));
    int hh = digits.left(2).toInt();
    int mm = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hh > 23 || mm > 59) return std::nullopt;
    offsetSeconds = (hh * 3600 + mm * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
  }
  QDateTime zoned(date, time, QTimeZone(offsetSeconds));
  if (!zoned.isValid()) return std::nullopt;
  return zoned.toUTC();
}
