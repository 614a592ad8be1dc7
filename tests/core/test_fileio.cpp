/*
 * Exercises the wm::fileio helpers on real temporary folders: atomic replacement with and without
 * a flush, size-bounded reads into fresh or reused buffers, cleanup of temporaries left by
 * interrupted writes, setting unreadable files aside, and folder creation with exact modes. Small
 * local helpers turn paths into native bytes and inspect results with lstat, so links are seen as
 * links rather than followed. Several tests change the umask or a folder's mode and set them back
 * right after the call under test, because both are shared state that later steps rely on.
 * Permission checks are relaxed when running as root.
 */
#include "core/apperror.h"
#include "core/fileio.h"
#include "core/filerecovery.h"

#include "support/testhelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using wm::fileio::ReadFailure;

namespace {

// Encodes the path the way QFile does, so the POSIX calls below reach the same file Qt names.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Keeps only the permission and special bits (07777), or gives all ones cast to mode_t when lstat
// fails, a value no real mode equals; lstat reports a link's own mode, not its target's.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// Writes through QFile with no atomic step; an ASSERT failing inside this void helper returns only
// from the helper, so the failure is recorded but the calling test carries on.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Lists every entry, dot-files included, so a temporary left behind by a write would show up in
// the comparison.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(AtomicWrite, ReplacesContentAndAppliesTheModeWhateverTheUmask)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("receiver-ledger.json"));
    writePlain(path, "old content that is longer than the new one");
    ASSERT_EQ(::chmod(native(path).constData(), 0644), 0);

    // With a umask of 0077 the group read bit of 0640 would be stripped by an ordinary create;
    // expecting 0640 afterwards shows the requested mode is applied whatever the umask.
    const mode_t oldMask = ::umask(0077);
    wm::fileio::writeAtomically(path, "new", 0640);
    ::umask(oldMask);

    const auto read = wm::fileio::readBounded(path, 100);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read.data, QByteArray("new"));
    EXPECT_EQ(modeOf(path), mode_t(0640));
    // Only the target remains in the folder: the temporary used for the replacement is gone.
    EXPECT_EQ(entries(dir->path()), QStringList{QStringLiteral("receiver-ledger.json")});

    // Default: a private record.
    wm::fileio::writeAtomically(path, "again");
    // The file was 0640 a moment before, so ending at 0600 shows the old mode is not carried over
    // when no mode is given.
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

TEST(AtomicWrite, AFinalSymbolicLinkIsReplacedNotFollowed)
{
    auto dir = wm::test::makeTempDir();
    const QString elsewhere = dir->filePath(QStringLiteral("elsewhere"));
    const QString link = dir->filePath(QStringLiteral("note.txt"));
    writePlain(elsewhere, "untouched");
    ASSERT_EQ(::symlink(native(elsewhere).constData(), native(link).constData()), 0);

    // The link itself is replaced by a regular file; the file it pointed to keeps its content.
    wm::fileio::writeAtomically(link, "note");
    EXPECT_EQ(*wm::fileio::readBounded(elsewhere, 100).data, QByteArray("untouched"));
    EXPECT_EQ(*wm::fileio::readBounded(link, 100).data, QByteArray("note"));
}

// The writer that does not wait for the disk replaces the same way: whole content, exact mode,
// a link replaced rather than followed, no temporary left, the old file kept on failure.
TEST(AtomicWrite, ReplacingWithoutFlushKeepsTheSameRules)
{
    auto dir = wm::test::makeTempDir();
    const QString elsewhere = dir->filePath(QStringLiteral("elsewhere"));
    const QString link = dir->filePath(QStringLiteral("checkpoint"));
    writePlain(elsewhere, "untouched");
    ASSERT_EQ(::symlink(native(elsewhere).constData(), native(link).constData()), 0);
    const mode_t oldMask = ::umask(0077);
    wm::fileio::replaceWithoutFlush(link, "{\"chunks\":1}", 0640);
    ::umask(oldMask);
    EXPECT_EQ(*wm::fileio::readBounded(elsewhere, 100).data, QByteArray("untouched"));
    EXPECT_EQ(*wm::fileio::readBounded(link, 100).data, QByteArray("{\"chunks\":1}"));
    EXPECT_EQ(modeOf(link), mode_t(0640));
    EXPECT_EQ(entries(dir->path()),
              (QStringList{QStringLiteral("checkpoint"), QStringLiteral("elsewhere")}));
    // Asking to replace a folder throws AppError, and the file written before keeps its content.
    EXPECT_THROW(wm::fileio::replaceWithoutFlush(dir->path(), "x"), wm::AppError);
    EXPECT_EQ(*wm::fileio::readBounded(link, 100).data, QByteArray("{\"chunks\":1}"));
}

TEST(AtomicWrite, FailureKeepsTheOldFileAndLeavesNoTemporary)
{
    auto dir = wm::test::makeTempDir();
    // The target is a folder: the rename fails after the temporary file was written.
    const QString folderTarget = dir->filePath(QStringLiteral("Received"));
    ASSERT_TRUE(QDir().mkpath(folderTarget));
    writePlain(folderTarget + QStringLiteral("/payload.json"), "{}");
    try {
        wm::fileio::writeAtomically(folderTarget, "data");
        FAIL() << "no error";
    } catch (const wm::AppError &error) {
        // A failed rename is reported as Unavailable, and the message contains the target's name
        // so the user can tell which path failed.
        EXPECT_EQ(error.kind(), wm::AppError::Kind::Unavailable);
        EXPECT_TRUE(error.message().contains(QStringLiteral("Received")))
            << error.message().toStdString();
    }
    // No temporary is left beside the folder, and the folder's own contents are untouched.
    EXPECT_EQ(entries(dir->path()), QStringList{QStringLiteral("Received")});
    EXPECT_EQ(entries(folderTarget), QStringList{QStringLiteral("payload.json")});

    // The folder cannot take new files: the old file stays as it was.
    const QString path = dir->filePath(QStringLiteral("state.json"));
    writePlain(path, "previous");
    // 0500 removes write permission on the folder, so no temporary can be created there; the mode
    // is set back before any assertion so the temporary folder can still be cleaned up.
    ASSERT_EQ(::chmod(native(dir->path()).constData(), 0500), 0);
    const bool written = wm::fileio::tryWriteAtomically(path, "next");
    ::chmod(native(dir->path()).constData(), 0700);
    if (::geteuid() != 0) { // root writes anyway
        EXPECT_FALSE(written);
    }
    // Whichever way the write went, the file holds the whole old or the whole new content, never a
    // mix of both.
    EXPECT_EQ(*wm::fileio::readBounded(path, 100).data, written ? "next" : "previous");

    // A missing folder is an error, not a crash or a silent success.
    EXPECT_FALSE(wm::fileio::tryWriteAtomically(dir->filePath(QStringLiteral("no/such")), "x"));
}

TEST(BoundedRead, SizeLimitIsExactAndReadingStopsAfterOneExtraByte)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("packet.encrypted"));
    const QByteArray bytes(5000, 'p');
    writePlain(path, bytes);

    const auto exact = wm::fileio::readBounded(path, 5000);
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(*exact.data, bytes);
    const auto larger = wm::fileio::readBounded(path, 10'000'000);
    ASSERT_TRUE(larger.ok());
    EXPECT_EQ(*larger.data, bytes);

    // One byte under the file size is refused, so the limit is inclusive: 5000 bytes pass with a
    // limit of 5000 and fail with 4999.
    const auto tooLarge = wm::fileio::readBounded(path, 4999);
    EXPECT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.failure, ReadFailure::TooLarge);

    writePlain(path, {});
    // An empty file under a limit of 0 still succeeds and gives a present, empty buffer.
    const auto empty = wm::fileio::readBounded(path, 0);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.data->isEmpty());
}

// Reading into a buffer kept between reads: a shorter file after a longer one gives exactly
// its own bytes, the room asked for is there after them, and the limit is as exact as ever.
TEST(BoundedRead, IntoAKeptBufferGivesEachFileItsOwnBytes)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("index.json"));
    QByteArray buffer;
    // Sizes run long, short, empty, one page, then one over the limit, so a stale tail from the
    // 5000-byte read would show up in the 10-byte one.
    for (const qsizetype size : {5000, 10, 0, 4096, 5001}) {
        // Each size gets its own fill letter (size % 26), so bytes left from an earlier read
        // differ from the new ones.
        const QByteArray bytes(size, char('a' + size % 26));
        writePlain(path, bytes);
        const std::optional<ReadFailure> failure =
            wm::fileio::readBoundedInto(path, 5000, buffer, 64);
        SCOPED_TRACE(size);
        if (size > 5000) {
            EXPECT_EQ(failure, ReadFailure::TooLarge);
            continue;
        }
        ASSERT_FALSE(failure);
        EXPECT_EQ(buffer, bytes);
        EXPECT_GE(buffer.capacity() - buffer.size(), 64);
    }
    EXPECT_EQ(wm::fileio::readBoundedInto(dir->filePath(QStringLiteral("missing")), 5000, buffer),
              ReadFailure::Missing);
}

// Large files are read in parts at once: every byte in its place, about the sizes where two,
// three and four parts start and with odd lengths, and the limit as exact as for a small file.
TEST(BoundedRead, LargeFilesReadInPartsAreWhole)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("large"));
    // Parts of 4 MiB; the sizes sit just below and just above multiples of it, where the number of
    // parts changes, and end on odd lengths.
    constexpr qsizetype part = 4 << 20;
    QByteArray buffer;
    for (const qsizetype size : {2 * part - 1, 2 * part, 3 * part + 1, 4 * part + 3, 9 * part + 7}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 4093) & 0xFF); // no period a misplaced half could match
        writePlain(path, bytes);
        SCOPED_TRACE(size);
        // An empty optional means success, hence ASSERT_FALSE on the returned failure.
        ASSERT_FALSE(wm::fileio::readBoundedInto(path, size, buffer, 64));
        // EXPECT_TRUE on == keeps gtest from printing both multi-megabyte buffers when they
        // differ.
        EXPECT_TRUE(buffer == bytes);
        EXPECT_EQ(wm::fileio::readBoundedInto(path, size - 1, buffer), ReadFailure::TooLarge);
    }
}

TEST(BoundedRead, AFileWhoseSizeLiesIsStillCutAtTheLimit)
{
    // /proc files report size 0 but deliver content: the reader must trust the limit, not
    // the size it saw before reading.
    const auto read = wm::fileio::readBounded(QStringLiteral("/proc/self/status"), 10);
    // The file reports size 0 yet delivers more than 10 bytes, so the refusal can only come from
    // counting the bytes actually read.
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.failure, ReadFailure::TooLarge);
}

TEST(BoundedRead, RefusesWhatIsNotARegularFileAtOnce)
{
    auto dir = wm::test::makeTempDir();
    const QString target = dir->filePath(QStringLiteral("target"));
    writePlain(target, "secret");
    const QString link = dir->filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(native(fifo).constData(), 0600), 0);
    const QString socketPath = dir->filePath(QStringLiteral("socket"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy terminates the copy, so a path longer than sun_path is cut rather than overrunning
    // it.
    qstrncpy(address.sun_path, native(socketPath).constData(), sizeof address.sun_path);
    // A bound Unix socket leaves a socket entry in the folder to test the reader against.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // Each entry pairs a path with the failure expected for it: a link, a folder, a FIFO, a
    // socket, a device that never ends, a missing name, and a name below a regular file.
    const struct {
        QString path;
        ReadFailure failure;
    } cases[] = {
        {link, ReadFailure::SymbolicLink},
        {dir->path(), ReadFailure::NotRegular},
        {fifo, ReadFailure::NotRegular}, // nobody writes: an open that waited would hang here
        {socketPath, ReadFailure::NotRegular},
        {QStringLiteral("/dev/zero"), ReadFailure::NotRegular},
        {dir->filePath(QStringLiteral("missing")), ReadFailure::Missing},
        {target + QStringLiteral("/below-a-file"), ReadFailure::Missing},
    };
    for (const auto &c : cases) {
        QElapsedTimer timer;
        timer.start();
        const auto read = wm::fileio::readBounded(c.path, 100);
        EXPECT_FALSE(read.ok()) << c.path.toStdString();
        EXPECT_EQ(read.failure, c.failure) << c.path.toStdString();
        // Each refusal must come within a second, which catches an open that blocks on the FIFO.
        EXPECT_LT(timer.elapsed(), 1000) << c.path.toStdString();
    }
    ::close(sock);
}

// What a write cut short leaves is removed; everything else that could look like it stays.
TEST(WriteLeftovers, OnlyOurOwnTemporaryFilesGoNeverThroughALink)
{
    auto dir = wm::test::makeTempDir();
    auto outside = wm::test::makeTempDir();
    const QString target = outside->filePath(QStringLiteral(".wm-write-target"));
    writePlain(target, "kept");
    // Both helpers build names inside the folder under test; the link target lives in a separate
    // folder so its survival can be checked.
    const auto at = [&](const char *name) { return dir->filePath(QString::fromLatin1(name)); };
    const auto file = [&](const char *name) { writePlain(at(name), "x"); };
    const struct {
        const char *name;
        std::function<void()> make;
        bool removed;
    } cases[] = {
        {".wm-write-a1B2c3", [&] { file(".wm-write-a1B2c3"); }, true},
        {".wm-create-Zz9yX0", [&] { file(".wm-create-Zz9yX0"); }, true},
        {".wm-write-abc", [&] { file(".wm-write-abc"); }, false},         // not mkstemp's six
        {".wm-write-abcdefg", [&] { file(".wm-write-abcdefg"); }, false}, // nor seven
        {".wm-write-ab.cde", [&] { file(".wm-write-ab.cde"); }, false},
        {".wm-other-a1B2c3", [&] { file(".wm-other-a1B2c3"); }, false},
        {"wm-write-a1B2c3", [&] { file("wm-write-a1B2c3"); }, false},
        {".wm-write-link00",
         [&] {
             // An ASSERT failing inside this lambda returns only from the lambda, so the remaining
             // cases are still made.
             ASSERT_EQ(
                 ::symlink(native(target).constData(), native(at(".wm-write-link00")).constData()),
                 0);
         },
         false},
        {".wm-write-folder", [&] { ASSERT_TRUE(QDir().mkdir(at(".wm-write-folder"))); }, false},
        {".wm-write-fifo00",
         [&] { ASSERT_EQ(::mkfifo(native(at(".wm-write-fifo00")).constData(), 0600), 0); }, false},
    };
    for (const auto &c : cases)
        c.make();
    QString theirs;
    if (::geteuid() == 0) { // only root can give a file to another user
        theirs = at(".wm-write-theirs");
        writePlain(theirs, "x");
        // A temporary-looking file owned by another user must survive the cleanup.
        ASSERT_EQ(::chown(native(theirs).constData(), 65'534, 65'534), 0);
    }

    // Of the cases, only the two regular files whose prefix is followed by exactly six letters or
    // digits are removed, and the return value is that count.
    EXPECT_EQ(wm::fileio::removeWriteLeftovers(dir->path()), 2);
    for (const auto &c : cases) {
        struct stat info {};
        // lstat failing means the entry is gone; lstat is used so that a link counts as present
        // even when its target exists elsewhere.
        EXPECT_EQ(::lstat(native(at(c.name)).constData(), &info) != 0, c.removed) << c.name;
    }
    if (!theirs.isEmpty()) {
        EXPECT_TRUE(QFile::exists(theirs));
    }
    EXPECT_TRUE(QFile::exists(target));

    // A link in the folder's place is not looked into.
    const QString linkedFolder = dir->filePath(QStringLiteral("linked"));
    ASSERT_EQ(::symlink(native(outside->path()).constData(), native(linkedFolder).constData()), 0);
    writePlain(outside->filePath(QStringLiteral(".wm-write-q1w2e3")), "x");
    // Given a link in place of the folder, nothing is removed and 0 is returned; the file in the
    // linked folder stays.
    EXPECT_EQ(wm::fileio::removeWriteLeftovers(linkedFolder), 0);
    EXPECT_TRUE(QFile::exists(outside->filePath(QStringLiteral(".wm-write-q1w2e3"))));
}

// A folder that another computer writes into: recent files may be its writes in progress.
TEST(WriteLeftovers, AMinimumAgeSparesRecentFiles)
{
    auto dir = wm::test::makeTempDir();
    const QString fresh = dir->filePath(QStringLiteral(".wm-create-fresh1"));
    const QString old = dir->filePath(QStringLiteral(".wm-create-old001"));
    writePlain(fresh, "x");
    writePlain(old, "x");
    // Both access and modification times are set an hour back; with a minimum age of 600 seconds
    // below, only this file qualifies.
    const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(old).constData(), times, 0), 0);

    EXPECT_EQ(wm::fileio::removeWriteLeftovers(dir->path(), 600), 1);
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(old));
}

// Every unreadable copy set aside in the same second gets a name of its own, however many there
// are: none replaces another, and none is refused (a refusal kept the new file from being written).
TEST(SetAside, EveryCopyOfTheSameSecondIsKeptUnderItsOwnName)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("Wrenmantle.conf"));
    // A fixed UTC instant makes every copy compete for the same timestamped name.
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0, 0), Qt::UTC);
    constexpr int copies = 150;
    for (int n = 0; n < copies; ++n) {
        writePlain(path, "not json " + QByteArray::number(n));
        // The call must succeed every time and the original must be gone, so the next copy can be
        // written in its place.
        ASSERT_TRUE(wm::fileio::moveUnreadableAside(path, now)) << "copy " << n;
        ASSERT_FALSE(QFile::exists(path)) << "copy " << n;
    }
    const QStringList names = entries(dir->path());
    ASSERT_EQ(names.size(), copies);
    // The first copy takes the bare timestamp name and later ones a numbered suffix before the
    // extension; 150 copies run well past -99.
    EXPECT_TRUE(names.contains(QStringLiteral("Wrenmantle.unreadable-20260301T090000Z.conf")));
    EXPECT_TRUE(names.contains(QStringLiteral("Wrenmantle.unreadable-20260301T090000Z-1.conf")));
    EXPECT_TRUE(names.contains(QStringLiteral("Wrenmantle.unreadable-20260301T090000Z-99.conf")));
    QSet<QByteArray> contents;
    for (const QString &name : names) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("Wrenmantle.unreadable-20260301T090000Z")) &&
                    name.endsWith(QStringLiteral(".conf")))
            << name.toStdString();
        const auto read = wm::fileio::readBounded(dir->filePath(name), 100);
        ASSERT_TRUE(read.ok()) << name.toStdString();
        contents.insert(*read.data);
    }
    // 150 distinct contents show that no copy overwrote another.
    EXPECT_EQ(contents.size(), copies);
}

TEST(MakeFolder, CreatesParentsWithTheModeAndFixesTheLastFolder)
{
    auto dir = wm::test::makeTempDir();
    ASSERT_EQ(::chmod(native(dir->path()).constData(), 0755), 0);
    const QString outbox = dir->filePath(QStringLiteral("Wrenmantle/DeviceOutbox/Sent"));

    // A umask of 0022 would leave 0755 on new folders, so 0700 on each new level shows makeFolder
    // sets the mode itself.
    const mode_t oldMask = ::umask(0022);
    ASSERT_TRUE(wm::fileio::makeFolder(outbox, 0700));
    ::umask(oldMask);
    EXPECT_EQ(modeOf(dir->filePath(QStringLiteral("Wrenmantle"))), mode_t(0700));
    EXPECT_EQ(modeOf(outbox), mode_t(0700));
    EXPECT_EQ(modeOf(dir->path()), mode_t(0755)); // an existing parent is left alone

    // Loosened by hand, the last folder is set back to 0700 by a second call, even when the path
    // ends in a slash.
    ASSERT_EQ(::chmod(native(outbox).constData(), 0755), 0);
    EXPECT_TRUE(wm::fileio::makeFolder(outbox + QStringLiteral("/"), 0700));
    EXPECT_EQ(modeOf(outbox), mode_t(0700));
}

TEST(MakeFolder, RefusesAFileOrASymbolicLinkInThePlaceOfTheFolder)
{
    auto dir = wm::test::makeTempDir();
    const QString file = dir->filePath(QStringLiteral("file"));
    writePlain(file, "x");
    const QString other = dir->filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkdir(other));
    ASSERT_EQ(::chmod(native(other).constData(), 0755), 0);
    const QString link = dir->filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(native(other).constData(), native(link).constData()), 0);

    // A regular file, a path through a regular file, a link to a real folder and an empty path are
    // each refused.
    EXPECT_FALSE(wm::fileio::makeFolder(file));
    EXPECT_FALSE(wm::fileio::makeFolder(file + QStringLiteral("/below")));
    // The link points at a real folder, yet it is refused, and the target keeps its 0755.
    EXPECT_FALSE(wm::fileio::makeFolder(link, 0700));
    EXPECT_EQ(modeOf(other), mode_t(0755)); // the link's target was not changed
    EXPECT_FALSE(wm::fileio::makeFolder(QString()));
}

} // namespace
