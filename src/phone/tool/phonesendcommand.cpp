/*
 * Implements the send command. buildPayload turns --text and --file into one clip, and runSend
 * seals and delivers it either straight through the relay uploader or through the transfer
 * coordinator's race between local network and relay. The coordinator gets either the system's
 * service browser or a fixed endpoint for --host/--port. After printing the receipt, runSend keeps
 * the uploader alive until its background uploads end.
 */
#include "phone/tool/phonesendcommand.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "phone/backgroundrelayuploader.h"
#include "phone/encryptedoutbox.h"
#include "phone/tool/phonetoolcontext.h"
#include "phone/tool/staticservicediscovery.h"
#include "phone/transfercoordinator.h"
#include "platform/avahiservicediscovery.h"
#include "transport/localframing.h"

#include <QCoroTimer>
#include <QFileInfo>

namespace wm::phonetool {

namespace {

// Written into every clip this tool builds as its source device.
constexpr char sourceDevice[] = "wrenmantle-phone";

ClipboardItem fileItem(const QString &path)
{
    const QFileInfo info(path);
    // The user named this file: a link to it is fine, the bounded read opens the target.
    const QString target = info.canonicalFilePath().isEmpty() ? path : info.canonicalFilePath();
    const fileio::BoundedRead read =
        fileio::readBounded(target, ClipboardPayload::maximumTotalBytes);
    if (!read.ok()) {
        // A file above the clip's total byte limit is invalid input; any other read failure makes
        // the file unavailable.
        if (read.failure == fileio::ReadFailure::TooLarge)
            throw AppError::invalid("MVP 每次最多传输 8 MB。");
        throw AppError::unavailable(
            LocalizedText(QStringLiteral("无法读取文件“{{0}}”。"), {info.fileName()}));
    }
    ClipboardItem item;
    item.name = info.fileName();
    item.typeIdentifier = uti::identifierForFileName(item.name);
    // Image kind only when the name's type identifier conforms to the image type; anything else is
    // sent as a file.
    item.kind = uti::conformsTo(item.typeIdentifier, uti::image) ? ClipboardKind::Image
                                                                 : ClipboardKind::File;
    item.data = *read.data;
    return item;
}

} // namespace

ClipboardPayload buildPayload(const PhoneToolOptions &options)
{
    ClipboardPayload payload;
    payload.id = QUuid::createUuid();
    // The current time as a UTC date-time.
    payload.createdAt =
        QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
    payload.sourceDevice = QString::fromLatin1(sourceDevice);
    if (options.text) {
        payload.items.append(ClipboardItem{ClipboardKind::Text, QStringLiteral("Text"),
                                           uti::utf8PlainText, options.text->toUtf8()});
    }
    for (const QString &file : options.files)
        payload.items.append(fileItem(file));
    // Validated once, after the text item and every file item are in place.
    payload.validate();
    return payload;
}

QCoro::Task<> runSend(PhoneToolOptions options)
{
    PairingConfiguration pairing = readPairing(options.link);
    const ClipboardPayload payload = buildPayload(options);
    HttpClient http(httpSettings(options.caFiles));
    BackgroundRelayUploader uploader(QString(), http, dataFolder());

    DeliveryReceipt receipt;
    if (options.relayOnly) {
        if (!pairing.relayURL)
            throw AppError::unavailable("尚未配置公网服务。");
        // The packet is sealed into the outbox before the upload, as on the coordinator's path.
        const QByteArray packet = EncryptedOutbox::enqueue(payload, pairing, dataFolder());
        QCoro::Task<> uploading = uploader.upload(packet, payload.id, pairing);
        co_await std::move(uploading);
        receipt = DeliveryReceipt{tr8("公网"), false};
    } else {
        if (options.localOnly)
            pairing.relayURL.reset(); // no relay route is started
        std::unique_ptr<ServiceDiscovery> fixed;
        if (options.host) {
            // The fixed endpoint carries the pairing's service name, which is the name the
            // coordinator looks for among browse results.
            fixed = std::make_unique<StaticServiceDiscovery>(
                ServiceEndpoint{pairing.serviceName, QString::fromLatin1(LocalFraming::serviceType),
                                QStringLiteral("local"), *options.host, *options.port});
        }
        ServiceDiscovery &discovery = fixed ? *fixed : AvahiServiceDiscovery::shared();
        TransferCoordinator coordinator(pairing, discovery, uploader);
        QCoro::Task<DeliveryReceipt> sending = coordinator.send(payload);
        receipt = co_await std::move(sending);
    }

    printLine(QJsonObject{{QStringLiteral("id"), json::uuidText(payload.id)},
                          {QStringLiteral("route"), receipt.route},
                          {QStringLiteral("via"), receipt.deliveredToMac ? QStringLiteral("local")
                                                                         : QStringLiteral("relay")},
                          {QStringLiteral("deliveredToMac"), receipt.deliveredToMac}});
    // A relay upload that lost the race still finishes, so its outbox copy goes too.
    while (uploader.runningUploads() > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

} // namespace wm::phonetool
