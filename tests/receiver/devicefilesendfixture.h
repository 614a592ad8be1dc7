/*
 * Gives each test a real vault and a job store in one temporary folder, together with fake link
 * and sharing models and one fresh pairing. makeQueue wires these into a DeviceFileSendQueue whose
 * device hand-over only records what it receives. savedJob puts a small file into the vault and
 * wraps the resulting entry IDs in a job. After the queue runs, the tests inspect the recorded
 * messages, the job store's file and the vault's Exports folder.
 */
#pragma once

#include "core/localizedtext.h"
#include "core/pairingconfiguration.h"
#include "receiver/devicefilesendqueue.h"
#include "support/fakedevicefilelinks.h"
#include "support/testhelpers.h"
#include "transport/deviceinboxmessage.h"
#include "vault/vaultstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace wm::test {

// A real vault in a temporary folder, the fake link and sharing models, one pairing, and a queue
// on a short clock whose device hand-over records the messages.
class DeviceFileSendFixture : public ::testing::Test {
protected:
    using Timing = DeviceFileSendQueue::Timing;
    using Milliseconds = std::chrono::milliseconds;

    // Pins the localized text to one language so message wording is the same on every machine.
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"}); }

    QString root() const { return m_dir->path(); }

    // Both intervals default to tens of milliseconds, so timed behaviour plays out within a test.
    std::unique_ptr<DeviceFileSendQueue> makeQueue(Timing timing = Timing{Milliseconds(20),
                                                                          Milliseconds(50)})
    {
        DeviceFileSendQueue::Neighbours neighbours{&vault, &links, &sharing, {}};
        auto queue = std::make_unique<DeviceFileSendQueue>(store, neighbours, timing);
        // Each hand-over appends to both lists at once, so handed[i] went out on
        // handedChannels[i].
        queue->setEnqueueHandler(
            [this](const DeviceInboxMessage &message, const PairingConfiguration &job) {
                handed.append(message);
                handedChannels.append(job.channelID);
            });
        return queue;
    }

    // A file of `size` bytes (a repeating pattern) outside the vault.
    ClipboardFileCandidate writeFile(const QString &name, qint64 size)
    {
        const QString path = root() + QStringLiteral("/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // One 64 KiB block of the pattern byte i*7+3 (wrapping in char) is reused. The last write
        // is cut to what remains: 100000 bytes are written as 65536 + 34464.
        QByteArray block(64 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 7 + 3);
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block.constData(), std::min<qint64>(block.size(), size - written));
        return ClipboardFileCandidate{QUrl::fromLocalFile(path), name, size, false};
    }

    // A job for a file saved into the vault now.
    DeviceFileSendJob savedJob(const PairingConfiguration &forPairing, const QString &owner,
                               const QString &name = QStringLiteral("a.bin"))
    {
        const ClipboardFileCandidate file = writeFile(name, 1000);
        const QList<VaultEntry> entries =
            waitForResult(vault.save(QList<VaultImport>{{file.url, name, std::nullopt}}, {}));
        QSet<QUuid> ids;
        for (const VaultEntry &entry : entries)
            ids.insert(entry.id);
        return DeviceFileSendJob(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), forPairing,
                                 owner, ids, QStringLiteral("Desk"));
    }

    QByteArray jobsFile() const
    {
        QFile file(store.path());
        // Returns an empty array when the store has no file, so tests can check that nothing was
        // persisted.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList exportsLeft() const
    {
        // Hidden entries are listed too, so leftover dot-files count as exports still present.
        return QDir(root() + QStringLiteral("/Vault/Exports"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Declared first because vault and store are built from its path, and members are initialised
    // in declaration order.
    std::unique_ptr<QTemporaryDir> m_dir = makeTempDir();
    VaultStore vault{m_dir->path() + QStringLiteral("/Vault")};
    FakeDeviceFileLinks links;
    FakeDeviceFileSharing sharing;
    PairingConfiguration pairing =
        PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
    DeviceFileJobStore store{m_dir->path() + QStringLiteral("/DeviceFileJobs")};
    QList<DeviceInboxMessage> handed;
    QList<QString> handedChannels;
};

} // namespace wm::test
