#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Small helpers that build cache folders on disk with raw-byte names.
namespace wm::test {

// Creates the file with the content (parents must exist); fails the test on error.
void writeFile(const QByteArray &path, const QByteArray &content);
void makeFolder(const QByteArray &path);
void makeLink(const QByteArray &target, const QByteArray &path);
// Sets access and modification time (links not followed).
void setModified(const QByteArray &path, const QDateTime &when);
bool exists(const QByteArray &path); // links not followed

} // namespace wm::test
