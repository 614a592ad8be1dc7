#pragma once

#include "support/fakehttpsserver.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace wm::test {

// A relay on 127.0.0.1 speaking the channel interface over TLS:
//   POST /v1/channels                       register (bearer setup token) -> 201
//   GET  /v1/channels/<id>/clips?after&wait  long poll (bearer channel token) -> batch JSON
//   PUT  /v1/channels/<id>/clips/<clip>      store a packet (bearer channel token) -> 201
//   POST /v2/auth/channels                   account provisioning -> {"id", "maxChannels": 3}
// Unknown channels and wrong tokens get 401. Faults are scripted on server() and take the place
// of the next answers. Every request is recorded.
class FakeRelay : public QObject {
    Q_OBJECT
public:
    struct StoredRecord {
        qint64 sequence = 0;
        QString id;
        QByteArray body;
    };

    // `extraHostNames` go into the certificate (the hosted service's names, for a routed test).
    explicit FakeRelay(const QStringList &extraHostNames = {}, QObject *parent = nullptr);

    FakeHttpsServer &server() { return m_server; }
    QUrl rootUrl() const { return m_server.rootUrl(); }
    const QSslCertificate &certificate() const { return m_server.certificate(); }
    const QList<RecordedRequest> &requests() const { return m_server.requests(); }

    QString setupToken = QStringLiteral("relay-setup-key");
    // Batches stop adding records once their JSON would pass this size (at least one record).
    qint64 maxBatchBytes = 8 * 1024 * 1024;

    void addChannel(const QString &channelID, const QString &token);
    bool hasChannel(const QString &channelID) const { return m_channels.contains(channelID); }
    QString tokenOf(const QString &channelID) const { return m_channels.value(channelID).token; }
    // Stores a packet as if the other side had uploaded it; wakes waiting polls.
    qint64 store(const QString &channelID, const QString &id, const QByteArray &body);
    QList<StoredRecord> records(const QString &channelID) const;
    int waitingPolls() const;

private:
    struct Channel {
        QString token;
        QList<StoredRecord> records;
    };
    struct WaitingPoll {
        std::shared_ptr<PendingExchange> exchange;
        QString channelID;
        qint64 after = 0;
    };

    void handle(const RecordedRequest &request, const std::shared_ptr<PendingExchange> &exchange);
    bool authorized(const RecordedRequest &request, const QString &channelID) const;
    QByteArray batchJson(const Channel &channel, qint64 after) const;
    bool hasRecordsAfter(const Channel &channel, qint64 after) const;
    void wakePolls(const QString &channelID);

    FakeHttpsServer m_server;
    QHash<QString, Channel> m_channels;
    QList<WaitingPoll> m_waiting;
    qint64 m_nextSequence = 1;
};

} // namespace wm::test
