#include "core/historytimestamp.h"

#include "core/localizedtext.h"

#include <algorithm>

namespace wm::HistoryTimestamp {

namespace {

// One piece of a date format: a run of one field letter ("MMMM", "d", "yyyy") or literal text
// (separators and quoted parts, kept as written).
struct Piece {
    QChar field; // null for literal text
    QString text;
};

QList<Piece> split(const QString &format)
{
    QList<Piece> pieces;
    const auto literal = [&pieces]() -> QString & {
        if (pieces.isEmpty() || !pieces.last().field.isNull())
            pieces.append({QChar(), QString()});
        return pieces.last().text;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            literal() += format.mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == c)
                ++j;
            pieces.append({c, format.mid(i, j - i)});
            i = j;
        } else {
            literal() += c;
            ++i;
        }
    }
    return pieces;
}

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char(',') || c == QChar(0xFF0C) || c == QChar(0x3001);
}

QString withoutTrailingSeparators(QString text)
{
    while (!text.isEmpty() && isSeparator(text.back()))
        text.chop(1);
    return text;
}

// Drops a field with the literal that joins it to the rest: after it when it leads (the "年"
// of "yyyy年", the ", " of "dddd, "), the separators before it otherwise (", yyyy"), and the
// whole tail when it ends the format (" yyyy 'г'."). A year that ends the format also takes
// the whole text before it (" 'de' yyyy"); a weekday does not, as in "d日dddd" that text is
// the day's own.
void removeField(QList<Piece> &pieces, qsizetype index)
{
    const bool year = pieces.at(index).field == QLatin1Char('y');
    const bool first = index == 0;
    qsizetype lastField = -1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces.at(i).field.isNull())
            lastField = i;
    }
    if (first || index == lastField) {
        if (index + 1 < pieces.size() && pieces.at(index + 1).field.isNull())
            pieces.removeAt(index + 1);
    }
    pieces.removeAt(index);
    if (first || !pieces.at(index - 1).field.isNull())
        return;
    if (year && index == lastField)
        pieces.removeAt(index - 1);
    else
        pieces[index - 1].text = withoutTrailingSeparators(pieces.at(index - 1).text);
}

// Abbreviated month and day (and year), in the order and with the joining text of the
// locale's long date format: "MMM d, yyyy", "d. MMM yyyy", "yyyy年M月d日".
QString datePattern(const QLocale &locale, bool withYear)
{
    QList<Piece> pieces = split(locale.dateFormat(QLocale::LongFormat));
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        Piece &piece = pieces[i];
        const bool weekday = piece.field == QLatin1Char('d') && piece.text.size() >= 3;
        if (weekday || (!withYear && piece.field == QLatin1Char('y'))) {
            removeField(pieces, i);
            // The joining text may go with the field; what is left from here on was seen.
            i = std::min(i, pieces.size());
        } else if (piece.field == QLatin1Char('M') && piece.text.size() > 3)
            piece.text = QStringLiteral("MMM");
    }
    QString pattern;
    bool hasMonth = false, hasDay = false;
    for (const Piece &piece : pieces) {
        pattern += piece.text;
        hasMonth = hasMonth || piece.field == QLatin1Char('M');
        hasDay = hasDay || piece.field == QLatin1Char('d');
    }
    while (!pattern.isEmpty() && isSeparator(pattern.front()))
        pattern.remove(0, 1);
    pattern = withoutTrailingSeparators(pattern);
    if (!hasMonth || !hasDay)
        return withYear ? QStringLiteral("MMM d, yyyy") : QStringLiteral("MMM d");
    return pattern;
}

// The locale's short time format: its preferred hour cycle with minutes. Some locales name the
// flexible day period "B", which Qt's formatter prints literally; the plain AM/PM marker is the
// closest it knows.
QString timePattern(const QLocale &locale)
{
    QString pattern;
    bool quoted = false;
    for (const QChar c : locale.timeFormat(QLocale::ShortFormat)) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('B')) {
            if (!pattern.endsWith(QLatin1String("AP")))
                pattern += QStringLiteral("AP");
            continue;
        }
        pattern += c;
    }
    return pattern;
}

bool isEastAsian(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    return language == QLocale::Chinese || language == QLocale::Japanese ||
           language == QLocale::Korean;
}

QString dayWordAndTime(const char *word, const QLocale &locale, const QDateTime &date)
{
    return LocalizedText(word).resolved(locale) + QLatin1Char(' ') +
           locale.toString(date.time(), timePattern(locale));
}

} // namespace

QString dateTimeFormat(const QLocale &locale, bool withYear)
{
    const QString joint = isEastAsian(locale) ? QStringLiteral(" ") : QStringLiteral(", ");
    return datePattern(locale, withYear) + joint + timePattern(locale);
}

QString text(const QDateTime &date, const QDateTime &now, const QLocale &locale,
             const QTimeZone &zone)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    if (local.date() == today)
        return dayWordAndTime("今天", locale, local);
    if (local.date() == today.addDays(-1))
        return dayWordAndTime("昨天", locale, local);
    const bool sameYear = local.date().year() == today.year();
    return locale.toString(local, dateTimeFormat(locale, !sameYear));
}

QString text(const QDateTime &date)
{
    return text(date, QDateTime::currentDateTime(), L10n::appLocale(), QTimeZone::systemTimeZone());
}

} // namespace wm::HistoryTimestamp
