#include "links/model/publiclinkfiles.h"

#include "core/async.h"
#include "core/crypto.h"
#include "core/jsoncoding.h"
#include "core/tarnerror.h"
#include "sharing/sharingcrypto.h"

#include <QUuid>

namespace wm {

namespace {

QString recordContext(const QString &id)
{
    return QLatin1String(PublicLinkRecordCodec::label) + id;
}

bool isCanonicalLinkID(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces).toLower() == id;
}

} // namespace

QByteArray PublicLinkRecordCodec::seal(const LocalPublicLink &link, const QByteArray &key)
{
    return SharingCrypto::seal(json::encode(link.toJson()), key, recordContext(link.id()));
}

LocalPublicLink PublicLinkRecordCodec::open(const QByteArray &sealed, const QByteArray &key,
                                            const QString &id)
{
    if (!isCanonicalLinkID(id))
        throw TarnError::invalid("链接记录无效。");
    const QByteArray plaintext = SharingCrypto::open(sealed, key, recordContext(id));
    LocalPublicLink link = LocalPublicLink::fromJson(json::decodeObject(plaintext));
    if (link.capability.id != id || link.capability.key.size() != PublicLinkCapability::keySize)
        throw TarnError::invalid("链接记录不完整。");
    return link;
}

namespace PublicLinkFiles {

QCoro::Task<QString> sha256Hex(QString path, CancellationToken cancel)
{
    auto hash = [path, cancel] {
        const QByteArray digest = crypto::sha256OfFile(
            path, [cancel] { cancel.throwIfCancelled(); }, SharingCrypto::chunkSize);
        return QString::fromLatin1(digest.toHex());
    };
    const QString hex = co_await runInBackground(std::move(hash));
    co_return hex;
}

void ensureFreeSpace(qint64 byteCount, std::optional<qint64> available)
{
    if (available && *available < byteCount + freeSpaceMargin)
        throw TarnError::unavailable("本机空间不足，请先清理文件。");
}

} // namespace PublicLinkFiles

} // namespace wm
