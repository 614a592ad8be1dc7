#include "core/historytimestamp.h"

#include "core/localizedtext.h"

namespace wm::HistoryTimestamp {

namespace {

enum class DateOrder { MonthDay, DayMonth, YearMonthDay };

// Where the locale puts the month relative to the day (and the year), read from its numeric
// short date format ("M/d/yy", "dd.MM.yy", "yyyy-MM-dd").
DateOrder dateOrder(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype year = format.indexOf(QLatin1Char('y'));
    const qsizetype month = format.indexOf(QLatin1Char('M'));
    const qsizetype day = format.indexOf(QLatin1Char('d'));
    if (year >= 0 && month >= 0 && year < month)
        return DateOrder::YearMonthDay;
    if (day >= 0 && month >= 0 && day < month)
        return DateOrder::DayMonth;
    return DateOrder::MonthDay;
}

QString shortTime(const QLocale &locale, const QDateTime &date)
{
    return locale.toString(date.time(), QLocale::ShortFormat);
}

} // namespace

QString dateTimeFormat(const QLocale &locale, bool withYear)
{
    // The locale's short time format is already its preferred hour cycle with minutes.
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    switch (locale.language()) {
    case QLocale::Chinese:
    case QLocale::Japanese:
        return (withYear ? QStringLiteral("yyyy年M月d日 ") : QStringLiteral("M月d日 ")) + time;
    case QLocale::Korean:
        return (withYear ? QStringLiteral("yyyy년 M월 d일 ") : QStringLiteral("M월 d일 ")) + time;
    default:
        break;
    }
    switch (dateOrder(locale)) {
    case DateOrder::YearMonthDay:
        return (withYear ? QStringLiteral("yyyy MMM d ") : QStringLiteral("MMM d ")) + time;
    case DateOrder::DayMonth:
        return (withYear ? QStringLiteral("d MMM yyyy, ") : QStringLiteral("d MMM, ")) + time;
    case DateOrder::MonthDay:
        break;
    }
    return (withYear ? QStringLiteral("MMM d, yyyy, ") : QStringLiteral("MMM d, ")) + time;
}

QString text(const QDateTime &date, const QDateTime &now, const QLocale &locale,
             const QTimeZone &zone)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    if (local.date() == today)
        return WMLocalizedText("今天").resolved(locale) + QLatin1Char(' ') +
               shortTime(locale, local);
    if (local.date() == today.addDays(-1))
        return WMLocalizedText("昨天").resolved(locale) + QLatin1Char(' ') +
               shortTime(locale, local);
    const bool sameYear = local.date().year() == today.year();
    return locale.toString(local, dateTimeFormat(locale, !sameYear));
}

QString text(const QDateTime &date)
{
    return text(date, QDateTime::currentDateTime(), L10n::appLocale(), QTimeZone::systemTimeZone());
}

} // namespace wm::HistoryTimestamp
