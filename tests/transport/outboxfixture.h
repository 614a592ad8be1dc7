/*
 * Gives the outbox tests a fixture: a fresh temporary folder and a clock value the test sets by
 * hand. outbox() builds a DeviceInboxOutbox over both, and its clock lambda reads m_now at each
 * call, so moving m_now also reaches outboxes already built. message() makes distinct file
 * messages stamped with the current clock, and the static helpers read permission bits and whole
 * files for the checks.
 */
#pragma once

#include "core/crypto.h"
#include "devicetestdata.h"
#include "support/testhelpers.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/deviceinboxoutbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace wm::test {

// An outbox in a temporary folder with a clock the test moves by hand.
class OutboxTest : public ChineseSentences {
protected:
    void SetUp() override
    {
        ChineseSentences::SetUp();
        m_temp = makeTempDir();
        m_now = sampleNow();
    }

    DeviceInboxOutbox outbox(qint64 maximumBytes = DeviceInboxOutbox::defaultMaximumBytes,
                             qint64 maximumReceipts = DeviceInboxOutbox::defaultMaximumReceipts,
                             const PairingConfiguration &pairing = samplePairing()) const
    {
        // The lambda captures this, so an outbox must not outlive the fixture; it returns m_now as
        // it stands when the outbox asks, not when the outbox was made.
        return DeviceInboxOutbox(pairing, m_temp->path(), maximumBytes, maximumReceipts,
                                 [this] { return m_now; });
    }

    // A small, valid file message; every index gives another id and name.
    DeviceInboxMessage message(int index, const QString &name = QStringLiteral("a.txt")) const
    {
        // The index fills the last twelve digits, zero-padded: index 7 gives
        // 00000000-0000-4000-8000-000000000007, so ids differ only at the end and sort by index.
        DeviceInboxMessage m = sampleFileMessage(
            QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(index, 12, 10, QChar(u'0'))));
        m.file->name = name;
        m.createdAt = m_now;
        return m;
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat info {};
        // lstat reports a symbolic link's own mode rather than its target's; the mask keeps the
        // permission, setuid, setgid and sticky bits, and a failed call gives 0.
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A failing ASSERT here returns only from this helper, not from the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Looping tests replace this to start each case in an empty folder; the previous QTemporaryDir
    // is destroyed with the old pointer.
    std::unique_ptr<QTemporaryDir> m_temp;
    QDateTime m_now;
};

} // namespace wm::test
