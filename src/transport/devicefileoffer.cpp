#include "transport/devicefileoffer.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"
#include "links/linkfilerules.h"

#include <QRegularExpression>
#include <QUuid>

namespace wm {

namespace {

constexpr char invalidCapabilityText[] = "文件分享信息无效。";
constexpr qint64 largestExactCount = qint64(1) << 53;

} // namespace

void DeviceFileOffer::validate() const
{
    LinkFileRules::validatedFileName(name);
    if (byteCount < 0 || byteCount > maximumByteCount)
        throw AppError::invalid("每个文件最多支持 1 GiB。");

    const std::optional<QUuid> id = json::uuidFromText(capability.id);
    if (!id || id->toString(QUuid::WithoutBraces).toLower() != capability.id)
        throw AppError::invalid(invalidCapabilityText);
    static const QRegularExpression tokenPattern(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    if (!tokenPattern.match(capability.token).hasMatch())
        throw AppError::invalid(invalidCapabilityText);
    if (capability.key.size() != PublicLinkCapability::keySize)
        throw AppError::invalid(invalidCapabilityText);

    // The device opens the offer as an ordinary public link, so the link must carry it whole.
    if (PublicLinkCapability::parse(capability.url()) != capability)
        throw AppError::invalid(invalidCapabilityText);
}

QJsonObject DeviceFileOffer::toJson() const
{
    return QJsonObject{
        {QStringLiteral("capability"), capability.toJson()},
        {QStringLiteral("name"), name},
        {QStringLiteral("byteCount"), double(byteCount)},
    };
}

template <typename Fields> DeviceFileOffer DeviceFileOffer::read(const Fields &fields)
{
    DeviceFileOffer offer;
    offer.capability = PublicLinkCapability::read(fields.requireObject("capability"));
    offer.name = fields.requireString("name");
    offer.byteCount = fields.requireInteger("byteCount");
    // The count is written back as a JSON number, exact only up to 2^53: a larger count would
    // come back as another number, so it is refused here (every valid count is far below).
    if (offer.byteCount > largestExactCount || offer.byteCount < -largestExactCount)
        throw json::DecodingError(QStringLiteral("\"byteCount\": not an exact whole number"));
    return offer;
}
template DeviceFileOffer DeviceFileOffer::read(const json::fast::FastFields &);
template DeviceFileOffer DeviceFileOffer::read(const json::fast::GenericFields &);

DeviceFileOffer DeviceFileOffer::fromJson(const QJsonObject &object)
{
    return read(json::fast::GenericFields(object));
}

} // namespace wm
