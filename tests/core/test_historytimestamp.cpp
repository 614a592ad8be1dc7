/*
 * Checks HistoryTimestamp::text, which labels a moment relative to a given "now" as today,
 * yesterday, day and month, or a full date with year, followed by the time. The first test fixes
 * the locale and varies the zone, showing that days are compared in the zone passed in, not in the
 * zone the QDateTime values carry. The second fixes UTC and varies the locale, showing that day
 * words, month names, separators and 12- or 24-hour time all come from the locale.
 */
#include "core/historytimestamp.h"
#include "core/localizedtext.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wm;

namespace {

// Builds a date-time in the given zone; the seconds default to 0 because most cases need only
// minutes.
QDateTime at(const QTimeZone &zone, int year, int month, int day, int hour, int minute,
             int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone);
}

} // namespace

TEST(HistoryTimestampTest, DayBoundariesFollowTheGivenZone)
{
    const QTimeZone shanghai("Asia/Shanghai");
    const QTimeZone newYork("America/New_York");
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const struct {
        const char *label;
        QDateTime date;
        QDateTime now;
        QTimeZone zone;
        const char *expected;
    } cases[] = {
        {"seconds before midnight, same day", at(shanghai, 2026, 3, 14, 23, 59, 50),
         at(shanghai, 2026, 3, 14, 23, 59, 59), shanghai, "今天 23:59"},
        {"the same date one minute after midnight", at(shanghai, 2026, 3, 14, 23, 59, 50),
         at(shanghai, 2026, 3, 15, 0, 1), shanghai, "昨天 23:59"},
        {"two days ago", at(shanghai, 2026, 3, 13, 9, 5), at(shanghai, 2026, 3, 15, 0, 1), shanghai,
         "3月13日 09:05"},
        {"30 December seen on 2 January", at(shanghai, 2025, 12, 30, 18, 0),
         at(shanghai, 2026, 1, 2, 10, 0), shanghai, "2025年12月30日 18:00"},
        {"31 December seen on 1 January", at(shanghai, 2025, 12, 31, 22, 0),
         at(shanghai, 2026, 1, 1, 8, 0), shanghai, "昨天 22:00"},
        {"later today", at(shanghai, 2026, 3, 15, 20, 0), at(shanghai, 2026, 3, 15, 0, 1), shanghai,
         "今天 20:00"},
        {"tomorrow", at(shanghai, 2026, 3, 16, 8, 0), at(shanghai, 2026, 3, 15, 0, 1), shanghai,
         "3月16日 08:00"},
        {"next year", at(shanghai, 2027, 1, 5, 8, 0), at(shanghai, 2026, 3, 15, 0, 1), shanghai,
         "2027年1月5日 08:00"},
        // 17:30 UTC on the 14th is 01:30 on the 15th in Shanghai: today there, yesterday in UTC.
        {"zone, not UTC", at(QTimeZone::utc(), 2026, 3, 14, 17, 30),
         at(QTimeZone::utc(), 2026, 3, 15, 2, 0), shanghai, "今天 01:30"},
        {"same instants in UTC", at(QTimeZone::utc(), 2026, 3, 14, 17, 30),
         at(QTimeZone::utc(), 2026, 3, 15, 2, 0), QTimeZone::utc(), "昨天 17:30"},
        // The day clocks move forward (8 March 2026 in New York) still has one "yesterday".
        {"across a daylight saving change", at(newYork, 2026, 3, 7, 1, 30),
         at(newYork, 2026, 3, 8, 23, 30), newYork, "昨天 01:30"},
        {"early on the changing day", at(newYork, 2026, 3, 8, 0, 30),
         at(newYork, 2026, 3, 8, 23, 30), newYork, "今天 00:30"},
    };
    // Calendar days count, not elapsed hours: nine seconds across midnight already make
    // "yesterday", two days back gives day and month, a different year adds the year, and a later
    // moment on the same day is still "today" while the next day gets day and month.
    for (const auto &c : cases) {
        EXPECT_EQ(HistoryTimestamp::text(c.date, c.now, chinese, c.zone),
                  QString::fromUtf8(c.expected))
            << c.label;
    }
}

TEST(HistoryTimestampTest, FormatFollowsTheLocale)
{
    const QTimeZone utc = QTimeZone::utc();
    // Every case is read against the same noon in UTC, so only the locale and the date vary.
    const QDateTime now = at(utc, 2026, 3, 15, 12, 0);
    const struct {
        QLocale locale;
        QDateTime date;
        const char *expected;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), at(utc, 2026, 3, 15, 14, 5),
         "Today 2:05 PM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), at(utc, 2026, 3, 14, 9, 5),
         "Yesterday 9:05 AM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), at(utc, 2026, 3, 2, 14, 5),
         "Mar 2, 2:05 PM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), at(utc, 2025, 3, 2, 14, 5),
         "Mar 2, 2025, 2:05 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), at(utc, 2026, 3, 2, 14, 5),
         "2 Mar, 14:05"},
        {QLocale(QLocale::German, QLocale::Germany), at(utc, 2025, 3, 2, 14, 5),
         "2. März 2025, 14:05"},
        // The text that joins the year goes with it.
        {QLocale(QLocale::Spanish, QLocale::Spain), at(utc, 2026, 3, 2, 14, 5), "2 de mar, 14:05"},
        {QLocale(QLocale::Spanish, QLocale::Spain), at(utc, 2025, 3, 2, 14, 5),
         "2 de mar de 2025, 14:05"},
        {QLocale(QLocale::Russian, QLocale::Russia), at(utc, 2026, 3, 2, 14, 5), "2 мар., 14:05"},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), at(utc, 2026, 3, 2, 14, 5),
         "3월 2일 오후 2:05"},
        // The locale's day period "B" is not printed literally.
        {QLocale(QLocale::Chinese, QLocale::Taiwan), at(utc, 2026, 3, 2, 14, 5), "3月2日 下午2:05"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), at(utc, 2026, 3, 14, 14, 5),
         "昨天 下午2:05"},
        {QLocale(QLocale::Japanese, QLocale::Japan), at(utc, 2026, 3, 2, 14, 5), "3月2日 14:05"},
    };
    // Each failure is labelled with the locale name, since the dates repeat across locales.
    for (const auto &c : cases) {
        EXPECT_EQ(HistoryTimestamp::text(c.date, now, c.locale, utc), QString::fromUtf8(c.expected))
            << c.locale.name().toStdString();
    }
    // The day words come from the locale's own table.
    const std::optional<QString> japaneseToday =
        L10n::tableValue(QStringLiteral("ja"), QStringLiteral("今天"));
    ASSERT_TRUE(japaneseToday.has_value());
    EXPECT_EQ(HistoryTimestamp::text(at(utc, 2026, 3, 15, 14, 5), now,
                                     QLocale(QLocale::Japanese, QLocale::Japan), utc),
              *japaneseToday + QStringLiteral(" 14:05"));
}
