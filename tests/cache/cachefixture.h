#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Small helpers that build cache folders on disk with raw-byte names.
namespace wm::test {

// Creates the file with the content (parents must exist); fails the test on error.
void writeFile(const QByteArray &path, const QByteArray &content);
void makeFolder(const QByteArray &path);
void makeLink(const QByteArray &target, const QByteArray &path);
// Sets access and modification time (links not followed).
void setModified(const QByteArray &path, const QDateTime &when);
bool exists(const QByteArray &path); // links not followed

// A fresh upper-case UUID as a file or folder name.
QByteArray uuidName();

// A fresh temporary folder with an application folder "app" and a temporary folder "tmp".
class AppFoldersTest : public ::testing::Test {
protected:
    void SetUp() override;

    QString root() const { return QFile::decodeName(m_root); }
    QString temp() const { return QFile::decodeName(m_temp); }

    // A file of `size` bytes; folders along the path are made as needed.
    void file(const QByteArray &path, qint64 size);

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_root;
    QByteArray m_temp;
};

} // namespace wm::test
