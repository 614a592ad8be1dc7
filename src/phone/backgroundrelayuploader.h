#pragma once

#include "core/pairingconfiguration.h"
#include "phone/pendingoutcome.h"
#include "platform/httprequest.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>

namespace wm {

class HttpClient;

// Uploads sealed clip packets to the relay from files: each packet is first written to the
// pairing's encrypted outbox ("<UUID>.encrypted") and then sent by an upload task that reads
// that file; the file is removed once the relay has accepted it and stays when the upload fails.
//
// Each running upload is a task with a numeric identifier; the waiting caller is kept in
// `callbacks` under that identifier until the task completes. When the last running task has
// completed, the uploader reports that its session has finished its events, which hands back
// the completion handler taken by handleEvents().
class BackgroundRelayUploader : public QObject {
    Q_OBJECT
public:
    using EventsCompletion = std::function<void()>;

    // Request and resource time-out of the upload session.
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    // The identifier is accepted but not used: uploads run as ordinary requests. `http` must
    // outlive the uploader; `appFolder` holds the "Outbox" folders.
    BackgroundRelayUploader(const QString &identifier, HttpClient &http, QString appFolder,
                            std::chrono::milliseconds timeout = defaultTimeout,
                            QObject *parent = nullptr);
    ~BackgroundRelayUploader() override;

    // The process-wide uploader (the shared HTTP client, the application folder).
    static BackgroundRelayUploader &shared();

    // Writes the packet to the outbox and uploads it ("PUT /v1/channels/<channel>/clips/<id in
    // lower case>"). Throws folder and write errors, the request builder's errors, the relay's
    // answer check (RelayClient::checkResponse) and HttpError.
    QCoro::Task<> upload(QByteArray packet, QUuid id, PairingConfiguration configuration);

    // Uploads every packet of this pairing waiting in the outbox, in name order: only files
    // "<UUID>.encrypted" that open as a clip packet of this pairing with that id. The first
    // failed upload ends the pass. Never throws; without a relay it does nothing.
    QCoro::Task<> uploadOutbox(PairingConfiguration configuration);

    // Takes the completion handler for finished session events. An identifier that does not
    // begin with AppIdentifierPrefix + ".upload." gets its handler called at once; one ending in
    // ".app" belongs to the shared uploader, any other to an uploader registered under it (made
    // on first use).
    static void handleEvents(const QString &identifier, EventsCompletion completionHandler);

    // The session has delivered all its events: the stored completion handler, if any, is taken
    // and run from the event loop.
    void sessionDidFinishEvents();

    int runningUploads() const;
    const QString &appFolder() const { return m_appFolder; }

private:
    using Continuation = std::shared_ptr<PendingOutcome<void>>;

    QCoro::Task<> runTask(quint64 taskID, HttpRequest request, QString path);
    void didComplete(quint64 taskID, const QString &description,
                     const std::exception_ptr &transportError, int status);

    QHash<quint64, Continuation> m_callbacks;
    mutable QMutex m_lock; // guards m_callbacks and m_eventsCompletion
    EventsCompletion m_eventsCompletion;
    quint64 m_nextTaskID = 1;
    HttpClient *m_http;
    QString m_appFolder;
    std::chrono::milliseconds m_timeout;
};

} // namespace wm
