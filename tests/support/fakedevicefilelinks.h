#pragma once

#include "core/crypto.h"
#include "links/publiclinkcapability.h"
#include "receiver/devicefilesendports.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QQueue>
#include <optional>

namespace wm::test {

// Public links kept in memory. ensureLink reads the exported file and makes a ready link for it
// under the given id, unless a scripted failure comes first (it may leave the link unfinished,
// as an upload cut short does); resumeUpload finishes an unfinished link unless a scripted
// failure comes first. `hold` keeps the next call waiting until release().
class FakeDeviceFileLinks : public DeviceFileLinkModel {
    Q_OBJECT
public:
    struct Scripted {
        DeviceFileLinkFailure failure;
        bool leavesUnfinishedLink = false; // ensureLink only
    };

    bool busy() const override { return busyFlag; }
    std::optional<QString> error() const override { return lastError; }
    QList<LocalPublicLink> links() const override { return known; }
    void reload() override { ++reloads; }

    QCoro::Task<Attempt> ensureLink(QString path, QString id) override
    {
        ensuredPaths.append(path);
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        ensuredBytes.append(bytes);
        co_await waitIfHeld();
        LocalPublicLink link = makeLink(id, QFileInfo(path).fileName(), bytes);
        if (!ensureFailures.isEmpty()) {
            const Scripted next = ensureFailures.dequeue();
            lastError = next.failure.message;
            if (!next.leavesUnfinishedLink)
                co_return Attempt{std::nullopt, next.failure};
            link.ready = false;
            known.append(link);
            co_return Attempt{link, next.failure};
        }
        lastError.reset();
        known.append(link);
        co_return Attempt{link, std::nullopt};
    }

    QCoro::Task<std::optional<DeviceFileLinkFailure>> resumeUpload(LocalPublicLink link) override
    {
        resumed.append(link.id());
        co_await waitIfHeld();
        if (!resumeFailures.isEmpty()) {
            const DeviceFileLinkFailure failure = resumeFailures.dequeue();
            lastError = failure.message;
            co_return failure;
        }
        lastError.reset();
        for (LocalPublicLink &own : known) {
            if (own.id() == link.id())
                own.ready = true;
        }
        co_return std::nullopt;
    }

    static LocalPublicLink makeLink(const QString &id, const QString &name, const QByteArray &bytes)
    {
        LocalPublicLink link;
        link.capability = PublicLinkCapability::generate();
        link.capability.id = id;
        link.manifest.id = id;
        link.manifest.name = name;
        link.manifest.byteCount = bytes.size();
        link.manifest.sha256 = QString::fromLatin1(crypto::sha256(bytes).toHex());
        link.ready = true;
        return link;
    }

    static DeviceFileLinkFailure failure(DeviceFileLinkFailure::Cause cause, int status,
                                         AppError::Kind kind, const QString &message)
    {
        DeviceFileLinkFailure made;
        made.cause = cause;
        made.httpStatus = status;
        made.kind = kind;
        made.message = message;
        return made;
    }

    void release()
    {
        held = false;
        Q_EMIT released();
    }

    bool busyFlag = false;
    bool hold = false;
    bool held = false; // a call is waiting
    std::optional<QString> lastError;
    QList<LocalPublicLink> known;
    QQueue<Scripted> ensureFailures;
    QQueue<DeviceFileLinkFailure> resumeFailures;
    QList<QString> ensuredPaths;
    QList<QByteArray> ensuredBytes; // the file's content when it was handed over
    QList<QString> resumed;
    int reloads = 0;

Q_SIGNALS:
    void released();

private:
    QCoro::Task<> waitIfHeld()
    {
        if (!hold)
            co_return;
        hold = false;
        held = true;
        co_await qCoro(this, &FakeDeviceFileLinks::released);
    }
};

// The sharing account: a profile id or none, and the busy mark.
class FakeDeviceFileSharing : public DeviceFileSharingAccount {
    Q_OBJECT
public:
    std::optional<QString> ownerID() const override { return owner; }
    bool busy() const override { return busyFlag; }

    std::optional<QString> owner = QStringLiteral("owner-1");
    bool busyFlag = false;
};

} // namespace wm::test
