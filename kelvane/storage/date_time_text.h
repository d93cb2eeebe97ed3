#pragma once
// The date-time text of the database: local time as ISO 8601 without a zone designator,
// "yyyy-MM-ddTHH:mm:ss.mmm", followed by three more digits of microseconds only when
// they are not zero. Readers accept ISO 8601 in general (see parseIsoDateTime).

#include <optional>

#include <QDateTime>
#include <QString>

#include "common/time/monotonic_clock.h"

// The time (UTC instant, microseconds) as local date-time text.
QString isoLocalText(TimePoint time);
// A QDateTime (milliseconds) as local date-time text.
QString isoLocalText(const QDateTime& time);
// The clock's present time as local date-time text.
inline QString isoLocalNow(Clock& clock) { return isoLocalText(clock.now()); }
// The clock's present time as a local QDateTime (milliseconds).
QDateTime localDateTime(TimePoint time);

// Parses ISO 8601 date-time text: a date "yyyy-MM-dd" (or "yyyyMMdd"), optionally "T" or
// a blank and a time "HH", "HH:mm", "HH:mm:ss" with an optional fraction after "." or ","
// (digits beyond milliseconds are dropped), and an optional "Z" or "+HH:mm"/"-HHmm" zone.
// Without a zone the text is local time; a local time that the clock skipped (in the
// gap of a change to daylight saving) is the instant the clock shows as far past the gap
// as the text is into it. None for anything else, out-of-range fields included (no month
// 13, no February 30).
std::optional<QDateTime> parseIsoDateTime(const QString& text);
