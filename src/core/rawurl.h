#pragma once

#include <QRegularExpression>
#include <QString>

namespace wm::rawurl {

// The scheme and host of a link exactly as written. QUrl folds both to lower case; the link
// readers compare them as written, so "WRENMANTLE://…" or "https://SYNC.…" are not our links.
struct Origin {
    QString scheme;
    QString host;
};

inline Origin origin(const QString &link)
{
    const qsizetype separator = link.indexOf(QLatin1String("://"));
    if (separator < 0)
        return {};
    QString authority = link.mid(separator + 3);
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const qsizetype end = authority.indexOf(authorityEnd);
    if (end >= 0)
        authority.truncate(end);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        authority.truncate(colon);
    return {link.left(separator), authority};
}

} // namespace wm::rawurl
