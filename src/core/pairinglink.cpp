/*
 * Builds and reads the outer pairing link. makeLink appends the Base64url of the given bytes to
 * the prefix. linkData checks the raw scheme, the host and the query before it decodes the first
 * "data" item and bounds its size.
 */
#include "core/pairinglink.h"

#include "core/base64.h"
#include "core/pairingconfiguration.h"
#include "core/rawurl.h"

#include <QUrl>

namespace wm::pairinglink {

namespace {

const QLatin1String schemeAndSlashes("wrenmantle://");

// The value of the first query item named exactly "data"; nullopt when there is none or it was
// written without "=".
std::optional<QString> firstDataValue(const QUrl &url)
{
    const QString query = url.query(QUrl::FullyEncoded);
    // Items are split on the encoded query, so a percent-encoded '&' or '=' stays inside its item;
    // each name and value is decoded only after splitting.
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name =
            QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (name != QLatin1String("data"))
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace

QString makeLink(const QByteArray &data)
{
    return QLatin1String(prefix) + base64::encodeUrl(data);
}

std::optional<QByteArray> linkData(const QString &text)
{
    const QString link = text.trimmed();
    if (!link.startsWith(schemeAndSlashes, Qt::CaseSensitive))
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || rawurl::origin(link).host != QLatin1String("pair") || !url.hasQuery())
        return std::nullopt;
    const std::optional<QString> value = firstDataValue(url);
    if (!value)
        return std::nullopt;
    std::optional<QByteArray> data = base64::decodeUrl(*value);
    if (!data || data->size() >= PairingConfiguration::maximumLinkDataBytes)
        return std::nullopt;
    return data;
}

} // namespace wm::pairinglink
