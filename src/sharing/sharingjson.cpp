/*
 * Holds the non-template JSON helpers of the sharing records: a number list turned into an array,
 * URL text in both directions, and string literals built through Qt's own JSON writer.
 */
#include "sharing/sharingjson.h"

#include <QJsonDocument>

namespace wm::sharingjson {

QJsonArray toArray(const QList<qint64> &list)
{
    QJsonArray array;
    for (const qint64 value : list)
        array.append(value);
    return array;
}

QUrl urlFromText(const QString &text, std::string_view key)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw json::DecodingError(QStringLiteral("\"%1\": not a URL")
                                      .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return url;
}

QString urlText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QByteArray stringLiteral(const QString &text)
{
    // QJsonDocument escapes quotes, backslashes and controls and leaves "/" bare.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Wrapping the text in a one-element array and cutting the first and last byte leaves only the
    // quoted literal. For a/b the writer gives ["a/b"]; `mid` keeps "a/b" with its quotes, and
    // `replace` turns it into "a\/b".
    QByteArray literal = array.mid(1, array.size() - 2);
    return literal.replace('/', "\\/");
}

} // namespace wm::sharingjson
