/*
 * Implements the archive moves with POSIX calls. Paths are checked with lstat, so links are never
 * followed, and folders are made one level at a time with mode 0700. archive and restore share
 * moveItems, which walks the account items and moves each present one with a rename that does not
 * replace. It first checks that the source is no link and that the target is free.
 * recoverTransition reads the record back and picks the direction from it. Any failure throws,
 * leaving moved items and the record where they are.
 */
#include "sharing/sharingaccountarchive.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::SharingAccountArchive {

namespace {

const QString archivesName = QStringLiteral("AccountArchives");

// Plain concatenation with '/'; the parts are not cleaned.
QString join(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

// Whether anything (a link included, not followed) is at the path. Failures other than "no such
// item" are thrown.
bool itemExists(const QString &path)
{
    struct stat info {};
    // lstat succeeds for a link too, even one whose target is missing, so such a link counts as
    // present.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    // Failures other than ENOENT, such as denied permission, are thrown, not read as absence.
    throw VaultDisk::posixError();
}

AppError damagedRecord()
{
    return AppError::invalid("账户切换记录损坏，已停止切换以保留文件。");
}

// Moves every account item present at `from` into `to`, each checked just before its move.
void moveItems(const QString &from, const QString &to, const char *conflict)
{
    // Items go in the order of accountItems. If the second item conflicts, the first stays moved
    // and the exception leaves the rest in place.
    for (const QString &name : accountItems()) {
        const QString source = join(from, name);
        const QString target = join(to, name);
        if (!itemExists(source))
            continue;
        // The link check comes before the target check, so a linked source fails with the symlink
        // error even when the target is free.
        checkNoSymlinks(source);
        if (itemExists(target))
            throw AppError::unavailable(conflict);
        VaultDisk::moveWithoutReplacing(source, target);
    }
}

QString readRecordID(const QString &path)
{
    // At most maximumRecordBytes (1,024) are read; a larger record fails as TooLarge.
    const fileio::BoundedRead read = fileio::readBounded(path, maximumRecordBytes);
    if (!read.ok()) {
        switch (read.failure) {
        case fileio::ReadFailure::SymbolicLink:
            // A linked record throws the symlink error here. If the link is gone by this check, it
            // falls through to the damaged-record error.
            checkNoSymlinks(path);
            break;
        case fileio::ReadFailure::Missing:
            throw VaultDisk::posixError(ENOENT);
        case fileio::ReadFailure::IoError:
            throw VaultDisk::posixError(EIO);
        // An oversized item or one that is not a regular file counts as a damaged record.
        case fileio::ReadFailure::TooLarge:
        case fileio::ReadFailure::NotRegular:
            break;
        }
        throw damagedRecord();
    }
    try {
        // A decoding error, and a missing, non-string or non-UUID id, all end in damagedRecord. A
        // valid id is returned exactly as stored.
        const QJsonValue id = json::decodeObject(*read.data).value(QStringLiteral("identityID"));
        if (id.isString() && json::uuidFromText(id.toString()))
            return id.toString();
    } catch (const json::DecodingError &) {
    }
    throw damagedRecord();
}

} // namespace

const QStringList &accountItems()
{
    static const QStringList items{QStringLiteral("Outgoing"), QStringLiteral("contacts.json"),
                                   QStringLiteral("PublicLinks")};
    return items;
}

QString recordPath(const QString &root)
{
    return join(root, QStringLiteral("account-transition.json"));
}

void validateIdentityID(const QString &identityID)
{
    if (!json::uuidFromText(identityID))
        throw AppError::invalid("账户标识无效。");
}

void checkNoSymlinks(const QString &path)
{
    struct stat info {};
    // When lstat fails, as for a missing path, the check passes.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    if (S_ISLNK(info.st_mode))
        throw AppError::invalid("账户目录含有符号链接，已停止切换以保留文件。");
}

void ensureDirectory(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0) {
        // Because lstat does not follow links, a link to a folder is refused here as an occupied
        // place.
        if (!S_ISDIR(info.st_mode))
            throw AppError::invalid("账户归档位置被其他文件占用，原内容已保留。");
        return;
    }
    if (errno != ENOENT)
        throw VaultDisk::posixError();
    // Only the last level is created; a missing parent makes mkdir fail with ENOENT, which is
    // thrown.
    if (::mkdir(encoded.constData(), 0700) != 0)
        throw VaultDisk::posixError();
}

QString archiveDirectory(const QString &identityID, const QString &root)
{
    // The id is checked first, so no folder is made for an invalid id. Each level is then checked
    // for a link before it is used or created.
    validateIdentityID(identityID);
    checkNoSymlinks(root);
    const QString archives = join(root, archivesName);
    checkNoSymlinks(archives);
    ensureDirectory(archives);
    const QString folder = join(archives, identityID);
    checkNoSymlinks(folder);
    ensureDirectory(folder);
    return folder;
}

void writeTransitionRecord(const QString &identityID, const QString &root)
{
    validateIdentityID(identityID);
    checkNoSymlinks(root);
    QJsonObject record;
    record.insert(QStringLiteral("identityID"), identityID);
    fileio::writeAtomically(recordPath(root), json::encode(record));
}

void removeTransitionRecord(const QString &root)
{
    const QString path = recordPath(root);
    // Only a missing record returns early; ENOENT from unlink is also accepted, for a record
    // removed between the check and the call.
    if (!itemExists(path))
        return;
    checkNoSymlinks(path);
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw VaultDisk::posixError();
}

void archive(const QString &identityID, const QString &root)
{
    const QString folder = archiveDirectory(identityID, root);
    moveItems(root, folder, "已有账户归档，请先恢复它，原文件未被覆盖。");
}

void restore(const QString &identityID, const QString &root)
{
    const QString folder = archiveDirectory(identityID, root);
    // The record is removed only after all items are back. A conflict throws first, so the record
    // stays for a later recovery.
    moveItems(folder, root, "本机另有待处理分享，已停止恢复以保留两份数据。");
    removeTransitionRecord(root);
}

void beginArchive(const QString &identityID, const QString &root)
{
    writeTransitionRecord(identityID, root);
    // The record comes first, so an archive that stops midway is finished by recoverTransition.
    archive(identityID, root);
}

void beginRestore(const QString &identityID, const QString &root)
{
    writeTransitionRecord(identityID, root);
}

void finishArchive(const QString &root)
{
    removeTransitionRecord(root);
}

void recoverTransition(const QString &root, const std::optional<QString> &currentUserID)
{
    const QString path = recordPath(root);
    if (!itemExists(path))
        return;
    checkNoSymlinks(path);
    const QString recorded = readRecordID(path);
    // For a record naming X: current user X restores, no current user archives, and current user Y
    // throws before anything moves.
    if (currentUserID) {
        if (*currentUserID != recorded)
            throw AppError::invalid("账户切换尚未完成，请先恢复原账户。");
        restore(recorded, root);
    } else {
        archive(recorded, root);
    }
    // After a restore the record is already gone, and this call returns at its existence check.
    removeTransitionRecord(root);
}

void removeArchive(const QString &identityID, const QString &root)
{
    validateIdentityID(identityID);
    checkNoSymlinks(root);
    const QString archives = join(root, archivesName);
    checkNoSymlinks(archives);
    const QString folder = join(archives, identityID);
    // The folder is checked for a link before removal, so a linked folder throws instead of being
    // removed.
    checkNoSymlinks(folder);
    if (!itemExists(folder))
        return;
    VaultDisk::removeItemIgnoringErrors(folder);
    // The removal itself reports nothing; what is still there is the failure.
    if (itemExists(folder))
        throw VaultDisk::posixError(ENOTEMPTY);
}

} // namespace wm::SharingAccountArchive
