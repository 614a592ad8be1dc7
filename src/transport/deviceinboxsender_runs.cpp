// The two delivery runs of DeviceInboxSender. Each run lists the outbox again at every step and
// reads the packet from disk again; after every wait it checks that the sender still exists and
// that its generation is still current before it touches any state.
#include "transport/deviceinboxsender.h"

#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "transport/localoperation.h"
#include "transport/relayclient.h"

#include <QPointer>

namespace wm {

namespace {

const char *const damagedEntryText = "一项待发送内容损坏，已保留本机副本。";

// The first listed entry that is not in either set.
std::optional<DeviceInboxOutbox::Entry> nextEntry(const QList<DeviceInboxOutbox::Entry> &entries,
                                                  const QSet<QUuid> &done,
                                                  const QSet<QUuid> &skipped)
{
    for (const auto &entry : entries) {
        if (!done.contains(entry.id) && !skipped.contains(entry.id))
            return entry;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<DeviceInboxOutbox::Entry, QByteArray>>
DeviceInboxSender::nextPacket(const QSet<QUuid> &done, QSet<QUuid> &skipped)
{
    while (const std::optional<DeviceInboxOutbox::Entry> entry =
               nextEntry(m_outbox.entries(), done, skipped)) {
        try {
            return std::pair(*entry, m_outbox.packet(*entry));
        } catch (...) {
            skipped.insert(entry->id);
            setError(tr8(damagedEntryText));
        }
    }
    return std::nullopt;
}

QCoro::Task<> DeviceInboxSender::deliverLocally(QUuid generation)
{
    QPointer<DeviceInboxSender> self(this);
    const bool hasRelay = m_configuration.relayURL.has_value();
    QSet<QUuid> skipped;
    try {
        while (isCurrent(generation) && m_endpoint) {
            auto next = nextPacket(m_localDelivered, skipped);
            if (!next)
                break;
            const auto &[entry, packet] = *next;
            LocalOperation operation(*m_endpoint, m_configuration, m_timing.localDeadline);
            QCoro::Task<> sending = operation.send(packet);
            co_await std::move(sending);
            if (!self || !isCurrent(generation))
                co_return; // stale: record nothing

            m_localDelivered.insert(entry.id);
            if (m_localDelivered.size() > maximumLocalDelivered)
                m_localDelivered = {entry.id};
            if (!m_latestID || *m_latestID == entry.id)
                setStatus(tr8("手机已通过本地连接接收"));
            if (!hasRelay) {
                m_outbox.markSent(entry);
                setError(std::nullopt);
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        // With a relay the relay run still carries the entry, so a local failure stays quiet.
        if (isCurrent(generation) && !hasRelay) {
            setError(errorDescription(std::current_exception()));
            setStatus(tr8("已排队，等待手机重新连接"));
        }
    }
    if (self && m_generation == generation) {
        m_localRunning = false;
        refreshPendingCount();
    }
}

QCoro::Task<> DeviceInboxSender::deliverThroughRelay(QUuid generation)
{
    QPointer<DeviceInboxSender> self(this);
    QSet<QUuid> skipped;
    std::optional<QUuid> uploadingID;
    try {
        while (isCurrent(generation)) {
            // Every queued entry is uploaded, also those the device already has, except those
            // the relay refused.
            auto next = nextPacket(m_relayRefused, skipped);
            if (!next)
                break;
            const auto &[entry, packet] = *next;
            uploadingID = entry.id;
            const RelayClient relay(m_configuration, m_http);
            QCoro::Task<> uploading = relay.upload(packet, entry.id);
            co_await std::move(uploading);
            if (!self || !isCurrent(generation))
                co_return;

            m_outbox.markSent(entry);
            setError(std::nullopt);
            if (!m_latestID || *m_latestID == entry.id) {
                setStatus(m_localDelivered.contains(entry.id) ? tr8("手机已接收，云端已保存")
                                                               : tr8("已上传，手机打开后接收"));
            }
            refreshPendingCount();
        }
    } catch (const RelayRefusedError &refusal) {
        // The relay will refuse this upload again and again: the message stays queued but is not
        // uploaded again by this sender, which lives as long as the pairing and its relay.
        if (!self)
            co_return;
        if (isCurrent(generation) && uploadingID) {
            m_relayRefused.insert(*uploadingID);
            setError(refusal.message());
        }
    } catch (...) {
        if (!self)
            co_return;
        if (isCurrent(generation)) {
            setError(errorDescription(std::current_exception()));
            setStatus(tr8("已保留待发送内容，将自动重试"));
        }
    }
    if (self && m_generation == generation) {
        m_relayRunning = false;
        refreshPendingCount();
    }
}

} // namespace wm
