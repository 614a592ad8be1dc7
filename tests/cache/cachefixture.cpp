/*
 * Helpers that build cache trees on disk through raw POSIX calls on byte-string paths, so tests
 * can use names that are not valid UTF-8. Each helper fails the current test through gtest
 * assertions rather than returning an error. AppFoldersTest gives every test a fresh temporary
 * folder holding "app" and "tmp".
 */
#include "cachefixture.h"

#include "core/jsoncoding.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QUuid>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::test {

void writeFile(const QByteArray &path, const QByteArray &content)
{
    // O_TRUNC replaces any old content, mode 0600 keeps the file private to the user, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.constData();
    // The whole content must go out in one write call; a short write fails the test.
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

void makeFolder(const QByteArray &path)
{
    ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << path.constData();
}

void makeLink(const QByteArray &target, const QByteArray &path)
{
    ASSERT_EQ(::symlink(target.constData(), path.constData()), 0) << path.constData();
}

void setModified(const QByteArray &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    // Milliseconds are split into seconds and nanoseconds. For example 1,500 ms gives 1 s and 500
    // × 1,000,000 = 500,000,000 ns.
    const timespec time{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    const timespec times[2] = {time, time};
    // AT_SYMLINK_NOFOLLOW sets the times of a link itself rather than of its target.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

bool exists(const QByteArray &path)
{
    struct stat record {};
    // Because lstat is used, a dangling link still counts as existing.
    return ::lstat(path.constData(), &record) == 0;
}

QByteArray uuidName()
{
    return json::uuidText(QUuid::createUuid()).toLatin1();
}

void AppFoldersTest::SetUp()
{
    m_dir = makeTempDir();
    m_root = QFile::encodeName(m_dir->path()) + "/app";
    m_temp = QFile::encodeName(m_dir->path()) + "/tmp";
    makeFolder(m_root);
    makeFolder(m_temp);
}

void AppFoldersTest::file(const QByteArray &path, qint64 size)
{
    // The parent folders are made first, because writeFile does not create them.
    QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
    writeFile(path, QByteArray(size, 'x'));
}

} // namespace wm::test
