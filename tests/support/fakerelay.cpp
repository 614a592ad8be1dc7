/*
 * Serves the relay's channel interface from memory on top of FakeHttpsServer, which passes each
 * request to handle(). Each channel has a bearer token and a list of records numbered from one
 * counter shared by all channels, so sequences rise within each channel. A long poll with nothing
 * to read is parked in m_waiting. It is answered with a batch from batchJson() when store() adds a
 * record for its channel, or when its wait runs out.
 */
#include "support/fakerelay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

namespace wm::test {

namespace {

// Sends an empty JSON object, for replies where only the status matters.
ScriptedAnswer status(int code)
{
    return ScriptedAnswer::json(code, "{}");
}

} // namespace

FakeRelay::FakeRelay(const QStringList &extraHostNames, QObject *parent)
    : QObject(parent), m_server(extraHostNames)
{
    m_server.setHandler(
        [this](const RecordedRequest &request, const std::shared_ptr<PendingExchange> &exchange) {
            handle(request, exchange);
        });
}

void FakeRelay::addChannel(const QString &channelID, const QString &token)
{
    // A channel that already exists keeps its records; only its token is replaced.
    m_channels[channelID].token = token;
}

qint64 FakeRelay::store(const QString &channelID, const QString &id, const QByteArray &body)
{
    // The counter is shared by all channels, so no two records anywhere get the same sequence.
    const qint64 sequence = m_nextSequence++;
    m_channels[channelID].records.append({sequence, id, body});
    wakePolls(channelID);
    return sequence;
}

QList<FakeRelay::StoredRecord> FakeRelay::records(const QString &channelID) const
{
    return m_channels.value(channelID).records;
}

int FakeRelay::waitingPolls() const
{
    int count = 0;
    // Polls whose exchange is closed, for example after their timer answered them, stay in
    // m_waiting until the next wakePolls() but are not counted.
    for (const WaitingPoll &poll : m_waiting)
        count += poll.exchange->isOpen() ? 1 : 0;
    return count;
}

bool FakeRelay::authorized(const RecordedRequest &request, const QString &channelID) const
{
    const auto it = m_channels.constFind(channelID);
    // An unknown channel fails here as well, so it gets 401 just like a wrong token.
    return it != m_channels.constEnd() &&
           request.header("Authorization") == "Bearer " + it->token.toUtf8();
}

bool FakeRelay::hasRecordsAfter(const Channel &channel, qint64 after) const
{
    // Checking only the last record is enough because sequences only rise within a channel.
    return !channel.records.isEmpty() && channel.records.last().sequence > after;
}

QByteArray FakeRelay::batchJson(const Channel &channel, qint64 after) const
{
    QJsonArray items;
    qint64 size = 0;
    // With no record after `after`, the cursor is the channel's last sequence, or 0 when the
    // channel is empty. Example: records 1, 2 and 3, after 1, and a limit that fits one item.
    // Record 2 goes in, record 3 would pass the limit, and the cursor becomes 2.
    qint64 cursor = channel.records.isEmpty() ? 0 : channel.records.last().sequence;
    for (const StoredRecord &record : channel.records) {
        if (record.sequence <= after)
            continue;
        const QJsonObject item{{"sequence", record.sequence},
                               {"id", record.id},
                               {"body", QString::fromLatin1(record.body.toBase64())}};
        const qint64 itemSize = QJsonDocument(item).toJson(QJsonDocument::Compact).size();
        // The first item always goes in, even when it alone passes maxBatchBytes, so a batch holds
        // at least one record whenever a newer one exists.
        if (!items.isEmpty() && size + itemSize > maxBatchBytes)
            break;
        items.append(item);
        size += itemSize;
        cursor = record.sequence;
    }
    return QJsonDocument(QJsonObject{{"cursor", cursor}, {"items", items}})
        .toJson(QJsonDocument::Compact);
}

void FakeRelay::wakePolls(const QString &channelID)
{
    // The index moves on only when nothing is removed. Closed polls on any channel are dropped
    // along the way.
    for (qsizetype i = 0; i < m_waiting.size();) {
        WaitingPoll &poll = m_waiting[i];
        const Channel &channel = m_channels[poll.channelID];
        if (!poll.exchange->isOpen()) {
            m_waiting.removeAt(i);
        } else if (poll.channelID == channelID && hasRecordsAfter(channel, poll.after)) {
            poll.exchange->answer(ScriptedAnswer::json(200, batchJson(channel, poll.after)));
            m_waiting.removeAt(i);
        } else {
            ++i;
        }
    }
}

void FakeRelay::handle(const RecordedRequest &request,
                       const std::shared_ptr<PendingExchange> &exchange)
{
    static const QRegularExpression clipsPath(QStringLiteral("^/v1/channels/([^/]+)/clips$"));
    static const QRegularExpression clipPath(
        QStringLiteral("^/v1/channels/([^/]+)/clips/([^/]+)$"));
    const QString path = request.path();

    if (request.method == "POST" && path == u"/v1/channels") {
        // Registration checks the setup token, not a channel token.
        if (request.header("Authorization") != "Bearer " + setupToken.toUtf8())
            return exchange->answer(status(401));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString id = body.value("id").toString(), token = body.value("token").toString();
        if (id.isEmpty() || token.isEmpty())
            return exchange->answer(status(400));
        // Registering an existing ID again with the same token gets 201 and keeps its records.
        if (m_channels.contains(id) && m_channels.value(id).token != token)
            return exchange->answer(status(409));
        addChannel(id, token);
        return exchange->answer(ScriptedAnswer::json(201, R"({"registered":true})"));
    }

    if (request.method == "POST" && path == u"/v2/auth/channels") {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString id = body.value("id").toString(), token = body.value("token").toString();
        // Provisioning only requires a non-empty idToken; its value is not checked.
        if (body.value("idToken").toString().isEmpty() || id.isEmpty() || token.isEmpty())
            return exchange->answer(ScriptedAnswer::json(400, R"({"error":"bad_request"})"));
        if (m_channels.contains(id) && m_channels.value(id).token != token)
            return exchange->answer(ScriptedAnswer::json(409, R"({"error":"channel_exists"})"));
        addChannel(id, token);
        const QJsonObject answer{{"id", id}, {"maxChannels", 3}};
        return exchange->answer(
            ScriptedAnswer::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    }

    if (const auto match = clipsPath.match(path); request.method == "GET" && match.hasMatch()) {
        const QString channelID = match.captured(1);
        if (!authorized(request, channelID))
            return exchange->answer(status(401));
        bool afterOk = false, waitOk = false;
        const qint64 after = request.query().queryItemValue("after").toLongLong(&afterOk);
        const int wait = request.query().queryItemValue("wait").toInt(&waitOk);
        // Both after and wait must be present and numeric. The wait is in seconds, from 0 to 25.
        if (!afterOk || !waitOk || after < 0 || wait < 0 || wait > 25)
            return exchange->answer(status(400));
        const Channel &channel = m_channels[channelID];
        // A wait of 0 answers at once, even with an empty batch.
        if (hasRecordsAfter(channel, after) || wait == 0)
            return exchange->answer(ScriptedAnswer::json(200, batchJson(channel, after)));
        m_waiting.append({exchange, channelID, after});
        // When the wait runs out, the poll gets whatever batch exists, which may be empty. If
        // store() answered it first, the exchange is closed and the timer does nothing.
        QTimer::singleShot(wait * 1000, this, [this, exchange, channelID, after] {
            if (exchange->isOpen())
                exchange->answer(
                    ScriptedAnswer::json(200, batchJson(m_channels[channelID], after)));
        });
        return;
    }

    if (const auto match = clipPath.match(path); request.method == "PUT" && match.hasMatch()) {
        const QString channelID = match.captured(1);
        if (!authorized(request, channelID))
            return exchange->answer(status(401));
        const QString clipID = match.captured(2);
        // A clip ID already stored in the channel gets 200, and the new body is not stored, even
        // if it differs.
        for (const StoredRecord &record : m_channels[channelID].records) {
            if (record.id == clipID)
                return exchange->answer(status(200)); // already stored
        }
        // The PUT is answered before store() answers any waiting poll.
        exchange->answer(status(201));
        store(channelID, clipID, request.body);
        return;
    }

    // Any other method or path gets 404, including a GET on a single clip.
    exchange->answer(ScriptedAnswer::json(404, R"({"error":"not_found"})"));
}

} // namespace wm::test

#include "moc_fakerelay.cpp"
