#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace wm::HistoryTimestamp {

// "今天 14:05", "昨天 09:12", otherwise a short localized date and time (with the year only when
// it differs from the current one). Days follow the given time zone.
QString text(const QDateTime &date, const QDateTime &now, const QLocale &locale,
             const QTimeZone &zone);
QString text(const QDateTime &date); // now, the app locale, the system time zone

// The locale's pattern for abbreviated month, day, hour and minute (with the year when asked):
// "MMM d, h:mm AP" in American English, "M月d日 HH:mm" in Chinese, "d. MMM, HH:mm" in German.
QString dateTimeFormat(const QLocale &locale, bool withYear);

} // namespace wm::HistoryTimestamp
