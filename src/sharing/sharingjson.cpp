#include "sharing/sharingjson.h"

#include <QJsonDocument>
#include <cmath>

namespace wm::sharingjson {

QList<qint64> requireIntegerList(const QJsonObject &object, const QString &key)
{
    QList<qint64> list;
    for (const QJsonValue &element : json::requireArray(object, key)) {
        const double value = element.toDouble(std::nan(""));
        // 2^63 is not representable; anything at or beyond it is out of range.
        if (!element.isDouble() || !std::isfinite(value) || std::trunc(value) != value ||
            std::fabs(value) >= 9.2233720368547758e18)
            throw json::DecodingError(QStringLiteral("\"%1\": element is not an integer").arg(key));
        list.append(qint64(value));
    }
    return list;
}

QJsonArray toArray(const QList<qint64> &list)
{
    QJsonArray array;
    for (const qint64 value : list)
        array.append(value);
    return array;
}

QUrl requireUrl(const QJsonObject &object, const QString &key)
{
    const QString text = json::requireString(object, key);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw json::DecodingError(QStringLiteral("\"%1\": not a URL").arg(key));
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
    QByteArray literal = array.mid(1, array.size() - 2);
    return literal.replace('/', "\\/");
}

} // namespace wm::sharingjson
