/*
 * Helpers and a fixture for public-link model tests: an owner and a receiver, each with its own
 * secret store, sharing model and public-link model under one temporary folder, both talking to
 * one fake sharing service. `open` wires a side's sharing model to that side's identity store and
 * every API built from a token to the service's origin; the link model's free-space query runs the
 * side's `onCapacityCheck` hook and then returns `available`. `SetUp` opens both sides and
 * prepares only the owner's identity, so only the owner has a profile. `publish` creates a link on
 * the owner side, and `requestsMatching` filters the requests the service has recorded.
 */
#pragma once

// Two public-link models over temporary folders and the fake sharing service on 127.0.0.1: the
// owner (a registered sharing identity) and a receiver without any identity.
#include "core/fileio.h"
#include "links/model/publiclinkmodel.h"
#include "sharing/sharingfiletransfer.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingservice.h"
#include "support/testfiles.h"
#include "transport/transporttesthelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::test {

inline constexpr qint64 MiB = 1024 * 1024;

struct LinkSide {
    QString base;
    FakeSecretStore secrets;
    // Declared after `secrets`, so the store is built over an existing secret store.
    SharingIdentityStore store{secrets};
    std::unique_ptr<SharingModel> sharing;
    std::unique_ptr<PublicLinkModel> links;
    std::optional<qint64> available;       // what the fake volume reports
    std::function<void()> onCapacityCheck; // runs when the model asks for free space
    // Lets tests write `owner->links()` to reach the side's link model directly.
    PublicLinkModel *operator->() const { return links.get(); }
};

// Gives the same bytes for the same size and seed. Whole 32-bit words come from the seeded
// generator, and any tail of one to three bytes holds the low byte of its index: for size 10,
// bytes 0 to 7 are random and bytes 8 and 9 hold 8 and 9.
inline QByteArray pattern(qint64 size, quint32 seed = 7)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    for (qsizetype i = bytes.size() / 4 * 4; i < bytes.size(); ++i)
        bytes[i] = char(i);
    return bytes;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same result as an existing empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList entries(const QString &folder)
{
    // Hidden and system entries are included, so leftover temporary files show up, sorted by name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                      QDir::System,
                                  QDir::Name);
}

inline mode_t modeOf(const QString &path)
{
    // Zero-initialised, so a failed lstat yields mode 0; lstat does not follow symbolic links, so
    // a link's own mode is read.
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    // Keeps the permission bits together with setuid, setgid and sticky, dropping the file type.
    return status.st_mode & 07777;
}

class LinkModelFixture : public ::testing::Test {
protected:
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    FakeSharingService service;
    LinkSide owner, receiver;

    void SetUp() override
    {
        open(owner, QStringLiteral("A/Sharing"));
        open(receiver, QStringLiteral("B/Sharing"));
        // Only the owner gets an identity; the receiver keeps none, as the tests need.
        run(owner.sharing->prepareIdentity());
        ASSERT_TRUE(owner.sharing->profile());
    }

    void open(LinkSide &side, const QString &base)
    {
        side.base = dir->filePath(base);
        SharingModel::Collaborators c;
        // These capture the side by reference, which is safe to use because the side is a fixture
        // member that outlives its models.
        c.loadIdentity = [&side] { return side.store.load(); };
        c.saveIdentity = [&side](const SharingIdentity &identity) { side.store.save(identity); };
        c.removeIdentity = [&side] { side.store.remove(); };
        c.makeAPI = [this](const QString &token) { return api(token); };
        side.sharing = std::make_unique<SharingModel>(side.base, c);
        side.links = std::make_unique<PublicLinkModel>(
            *side.sharing, side.base, [this](const QString &token) { return api(token); },
            [&side](const QString &) {
                if (side.onCapacityCheck)
                    side.onCapacityCheck();
                // The path asked about is ignored: every query gets the same reported value.
                return side.available;
            });
    }

    SharingAPI api(const QString &token) const
    {
        // Each call builds a fresh API for the token against the fake service.
        return SharingAPI(token, service.origin(), SharingAPI::defaultTransport());
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        return test::writeTestFile(dir->path(), name, bytes);
    }

    QString sparse(const QString &name, qint64 size)
    {
        return test::writeSparseTestFile(dir->path(), name, size);
    }

    // Creates a link of the bytes on the owner side and returns it as listed.
    LocalPublicLink publish(const QByteArray &bytes, const QString &name = QStringLiteral("report.bin"))
    {
        // The list before creating is kept so the new link can be told apart from those already
        // there.
        const QList<LocalPublicLink> before = owner->links();
        run(owner->createLink(file(name, bytes)));
        EXPECT_EQ(owner->error(), std::nullopt);
        for (const LocalPublicLink &link : owner->links()) {
            // Only a new link marked ready counts; if none is found the test fails and gets a
            // default link.
            if (!before.contains(link) && link.ready)
                return link;
        }
        ADD_FAILURE() << "no new link";
        return {};
    }

    QList<RecordedRequest> requestsMatching(const QByteArray &method, const QString &part) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : service.requests())
            if (request.method == method && request.path().contains(part))
                found.append(request);
        return found;
    }
};

} // namespace wm::test
