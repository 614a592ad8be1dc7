/*
 * Sends sealed clip packets to the relay with a PUT whose body is read back from the packet's
 * outbox file. upload() writes the file, registers a PendingOutcome under a new task number in
 * m_callbacks, starts runTask() and waits. didComplete() deletes the file on acceptance, settles
 * and removes that outcome, and, once no task is left, runs the completion handler stored by
 * handleEvents(). A static registry maps session identifiers to uploaders, and m_lock guards the
 * state shared with completions.
 */
#include "phone/backgroundrelayuploader.h"

#include "core/apperror.h"
#include "core/appidentity.h"
#include "core/cryptoenvelope.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "phone/encryptedoutbox.h"
#include "phone/phonefiles.h"
#include "platform/appfolders.h"
#include "platform/httpclient.h"
#include "transport/relayclient.h"

#include <QDir>
#include <QMutexLocker>
#include <QPointer>

namespace wm {

namespace {

QHash<QString, BackgroundRelayUploader *> &registry()
{
    static QHash<QString, BackgroundRelayUploader *> uploaders;
    return uploaders;
}

} // namespace

BackgroundRelayUploader::BackgroundRelayUploader(const QString &identifier, HttpClient &http,
                                                 QString appFolder,
                                                 std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_http(&http), m_appFolder(std::move(appFolder)), m_timeout(timeout)
{
    Q_UNUSED(identifier);
}

BackgroundRelayUploader::~BackgroundRelayUploader()
{
    // Drops every identifier that still points at this uploader, so handleEvents() cannot hand out
    // a destroyed object; one uploader may sit under several identifiers.
    auto &uploaders = registry();
    for (auto it = uploaders.begin(); it != uploaders.end();)
        it = it.value() == this ? uploaders.erase(it) : std::next(it);
}

BackgroundRelayUploader &BackgroundRelayUploader::shared()
{
    // Lives as long as the process, like the shared HTTP client it uses.
    static auto *uploader = new BackgroundRelayUploader(QString(), HttpClient::shared(),
                                                        platform::appSupportDirectory());
    return *uploader;
}

int BackgroundRelayUploader::runningUploads() const
{
    QMutexLocker locker(&m_lock);
    return int(m_callbacks.size());
}

QCoro::Task<> BackgroundRelayUploader::upload(QByteArray packet, QUuid id,
                                              PairingConfiguration configuration)
{
    // The channel id names the folder: only a valid pairing may be used.
    configuration.validate();
    const QString folder = EncryptedOutbox::directoryURL(configuration, m_appFolder);
    phonefiles::makeFolderOrThrow(folder);
    const QString path = QDir(folder).filePath(phonefiles::clipFileName(id, "encrypted"));
    fileio::writeAtomically(path, packet);

    const RelayClient client(configuration, *m_http);
    HttpRequest request =
        client.makeRequest(QStringLiteral("/v1/channels/") + configuration.channelID +
                               QStringLiteral("/clips/") + json::uuidText(id).toLower(),
                           "PUT");
    request.timeout = std::min(request.timeout, m_timeout);

    const auto continuation = std::make_shared<PendingOutcome<void>>();
    quint64 taskID = 0;
    {
        QMutexLocker locker(&m_lock);
        taskID = m_nextTaskID++;
        m_callbacks.insert(taskID, continuation);
    }
    runTask(taskID, std::move(request), path);
    co_await *continuation;
    continuation->take();
}

QCoro::Task<> BackgroundRelayUploader::runTask(quint64 taskID, HttpRequest request, QString path)
{
    // The uploader may be destroyed while the request is in flight; the guard turns the completion
    // into a no-op in that case.
    QPointer<BackgroundRelayUploader> self(this);
    std::exception_ptr transportError;
    int status = 0;
    try {
        // The body comes from the file, as the outbox holds it now.
        const fileio::BoundedRead body =
            fileio::readBounded(path, CryptoEnvelope::maximumPacketSize);
        if (!body.ok())
            throw AppError::unavailable(LocalizedText(QStringLiteral("无法读取文件“{{0}}”。"),
                                                         {QFileInfo(path).fileName()}));
        request.body = *body.data;
        const HttpResponse response = co_await m_http->send(std::move(request));
        status = response.status;
    } catch (...) {
        transportError = std::current_exception();
    }
    if (self)
        self->didComplete(taskID, path, transportError, status);
}

void BackgroundRelayUploader::didComplete(quint64 taskID, const QString &description,
                                          const std::exception_ptr &transportError, int status)
{
    // The status is checked here rather than in runTask, so a refused status and a transport
    // failure reach the waiter by the same path. The outbox file is removed only when
    // checkResponse accepts the status.
    std::exception_ptr failure = transportError;
    if (!failure) {
        try {
            RelayClient::checkResponse(status);
            if (!description.isEmpty())
                QFile::remove(description); // accepted: the outbox copy is no longer needed
        } catch (...) {
            failure = std::current_exception();
        }
    }
    Continuation continuation;
    bool idle = false;
    {
        // The entry is taken and the map's emptiness checked under one lock, so the completion
        // that empties the map is the one that reports idle.
        QMutexLocker locker(&m_lock);
        continuation = m_callbacks.take(taskID);
        idle = m_callbacks.isEmpty();
    }
    // The outcome is settled outside the lock; PendingOutcome resumes the waiter from the event
    // loop, not from inside this call.
    if (continuation) {
        if (failure)
            continuation->fail(failure);
        else
            continuation->succeed();
    }
    if (idle)
        sessionDidFinishEvents();
}

QCoro::Task<> BackgroundRelayUploader::uploadOutbox(PairingConfiguration configuration)
{
    if (!configuration.relayURL)
        co_return;
    const QString folder = EncryptedOutbox::directoryURL(configuration, m_appFolder);
    const auto entries = phonefiles::list(folder);
    if (!entries)
        co_return;
    for (const phonefiles::Entry &entry : *entries) {
        const QFileInfo name(entry.name);
        if (name.suffix() != u"encrypted")
            continue;
        const std::optional<QUuid> id = json::uuidFromText(name.completeBaseName());
        if (!id)
            continue;
        const fileio::BoundedRead read =
            fileio::readBounded(entry.path, CryptoEnvelope::maximumPacketSize);
        if (!read.ok())
            continue;
        try {
            // The packet must open with this pairing and carry the same id as its file name; a
            // foreign, damaged or renamed file is skipped and left in place.
            if (CryptoEnvelope::open(*read.data, configuration).id != *id)
                continue;
        } catch (const std::exception &) {
            continue;
        }
        try {
            // upload() writes the same bytes back to the same path before sending, so each packet
            // is re-sent from its own file.
            co_await upload(*read.data, *id, configuration);
        } catch (...) {
            co_return; // the packet stays; a later pass tries again
        }
    }
}

void BackgroundRelayUploader::handleEvents(const QString &identifier,
                                           EventsCompletion completionHandler)
{
    // Identifiers outside this app's upload namespace are not handled here: their handler runs at
    // once and nothing is stored.
    if (!identifier.startsWith(QLatin1String(AppIdentifierPrefix) + QStringLiteral(".upload."))) {
        if (completionHandler)
            completionHandler();
        return;
    }
    BackgroundRelayUploader *uploader = nullptr;
    if (identifier.endsWith(QStringLiteral(".app"))) {
        uploader = &shared();
    } else {
        // A per-identifier uploader is made on the first call and found in the registry on later
        // ones; nothing here deletes it.
        uploader = registry().value(identifier);
        if (!uploader) {
            // Registered for the rest of the process, like the shared one.
            uploader = new BackgroundRelayUploader(identifier, HttpClient::shared(),
                                                   platform::appSupportDirectory());
        }
    }
    {
        QMutexLocker locker(&uploader->m_lock);
        uploader->m_eventsCompletion = std::move(completionHandler);
    }
    registry().insert(identifier, uploader);
}

void BackgroundRelayUploader::sessionDidFinishEvents()
{
    EventsCompletion completion;
    {
        QMutexLocker locker(&m_lock);
        // The exchange clears the stored handler under the lock, so it runs at most once even if
        // this method is called again.
        completion = std::exchange(m_eventsCompletion, nullptr);
    }
    if (completion)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(completion),
                                  Qt::QueuedConnection);
}

} // namespace wm

#include "moc_backgroundrelayuploader.cpp"
