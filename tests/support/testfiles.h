#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

namespace wm::test {

// Writes `bytes` as <folder>/files/<name> (folders made as needed) and answers its path.
inline QString writeTestFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(QStringLiteral("files/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    return path;
}

// A file of `size` bytes that holds no data on disk (a hole), for the size limits.
inline QString writeSparseTestFile(const QString &folder, const QString &name, qint64 size)
{
    const QString path = writeTestFile(folder, name, {});
    EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
    return path;
}

} // namespace wm::test
