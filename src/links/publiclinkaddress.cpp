// The public link address: the writer and the strict reader of PublicLinkCapability.
#include "links/publiclinkcapability.h"

#include "core/apperror.h"
#include "core/base64.h"
#include "core/hostedservice.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/rawurl.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>

namespace wm {

namespace {

constexpr char incompleteText[] = "分享链接不完整，请复制包含密钥的完整链接。";
constexpr char invalidText[] = "分享链接无效。";
constexpr qsizetype maximumFragmentBytes = 255;

enum class Form { Application, Web };

std::optional<Form> formOf(const QUrl &link, const rawurl::Origin &origin)
{
    if (origin.scheme == QLatin1String("wrenmantle") && origin.host == QLatin1String("file"))
        return Form::Application;
    if (origin.scheme == QLatin1String("https") &&
        PublicLinkCapability::acceptedHosts().contains(origin.host) &&
        link.path(QUrl::FullyDecoded).startsWith(QLatin1String("/s/")))
        return Form::Web;
    return std::nullopt;
}

bool isCanonicalBase64UrlKey(const QString &text, QByteArray *key)
{
    const std::optional<QByteArray> bytes = base64::decodeUrl(text);
    if (!bytes || bytes->size() != PublicLinkCapability::keySize)
        return false;
    // Re-encoding refuses padding and non-canonical final characters.
    if (base64::encodeUrl(*bytes) != text)
        return false;
    *key = *bytes;
    return true;
}

} // namespace

const QUrl &PublicLinkCapability::serviceOrigin()
{
    return HostedService::origin();
}

const QSet<QString> &PublicLinkCapability::acceptedHosts()
{
    return HostedService::hosts();
}

QUrl PublicLinkCapability::url() const
{
    return QUrl(serviceOrigin().toString(QUrl::FullyEncoded) + QStringLiteral("/s/") + id +
                    QStringLiteral("#v=1&t=") + token + QStringLiteral("&k=") +
                    base64::encodeUrl(key),
                QUrl::StrictMode);
}

PublicLinkCapability PublicLinkCapability::parse(const QUrl &link)
{
    return parse(link.toString(QUrl::FullyEncoded));
}

PublicLinkCapability PublicLinkCapability::parse(const QString &text)
{
    const QUrl link(text, QUrl::StrictMode);
    const std::optional<Form> form =
        link.isValid() ? formOf(link, rawurl::origin(text)) : std::nullopt;
    if (!form)
        throw AppError::invalid(incompleteText);
    // "@" in the authority means a user part was written, even an empty one.
    if (link.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')) || link.port() != -1 ||
        link.hasQuery())
        throw AppError::invalid(incompleteText);
    // The fragment as written: QUrl decodes escapes of unreserved characters ("%41" is "A"),
    // which would let a longer text pass the limit.
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    const QString fragment = hash < 0 ? QString() : text.mid(hash + 1);
    if (!link.hasFragment() || fragment.toUtf8().size() > maximumFragmentBytes)
        throw AppError::invalid(incompleteText);
    // Exactly three items: an empty one (a leading, doubled or trailing "&") is an item too,
    // which QUrlQuery would pass over.
    if (fragment.count(QLatin1Char('&')) != 2)
        throw AppError::invalid(incompleteText);

    // The fragment is read as a query string of a placeholder address that is never contacted.
    const QUrl carrier(QStringLiteral("https://fragment.invalid/?") + fragment, QUrl::StrictMode);
    if (!carrier.isValid())
        throw AppError::invalid(incompleteText);
    const QList<std::pair<QString, QString>> items =
        QUrlQuery(carrier).queryItems(QUrl::FullyDecoded);
    QHash<QString, QString> values;
    for (const auto &[name, value] : items)
        values.insert(name, value);
    const QSet<QString> names{QStringLiteral("v"), QStringLiteral("t"), QStringLiteral("k")};
    if (items.size() != 3 || QSet<QString>(values.keyBegin(), values.keyEnd()) != names)
        throw AppError::invalid(incompleteText);
    if (values.value(QStringLiteral("v")) != QLatin1String("1"))
        throw AppError::invalid(incompleteText);
    static const QRegularExpression tokenPattern(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString token = values.value(QStringLiteral("t"));
    if (!tokenPattern.match(token).hasMatch())
        throw AppError::invalid(incompleteText);
    QByteArray key;
    if (!isCanonicalBase64UrlKey(values.value(QStringLiteral("k")), &key))
        throw AppError::invalid(incompleteText);

    const QStringList pieces =
        link.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != (*form == Form::Application ? 1 : 2))
        throw AppError::invalid(invalidText);
    const QString id = pieces.last();
    const std::optional<QUuid> uuid = json::uuidFromText(id);
    if (!uuid || uuid->toString(QUuid::WithoutBraces).toLower() != id)
        throw AppError::invalid(invalidText);
    const QString expectedPath =
        (*form == Form::Application ? QStringLiteral("/") : QStringLiteral("/s/")) + id;
    if (link.path(QUrl::FullyEncoded) != expectedPath)
        throw AppError::invalid(invalidText);

    return PublicLinkCapability{id, token, key};
}

} // namespace wm
