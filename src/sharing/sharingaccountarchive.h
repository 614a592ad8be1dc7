#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace wm {

// Keeps the sharing files of one account apart from those of the signed-in account. On sign-out
// the account items of the sharing folder move into "AccountArchives/<identity id>"; when that
// account is restored on this computer they move back. Every switch is framed by the record
// "account-transition.json" ({"identityID": id}), written before the first move and removed
// after the last, so an interrupted switch is finished or undone later by recoverTransition.
//
// Nothing is replaced or merged: moves are renames that fail on an existing target, and every
// conflict stops the switch with both copies kept. Every check is made before the move of the
// item concerned; items already moved stay moved and the record stays. Synchronous, main thread
// only, no state. Errors of the file system are thrown unchanged (std::system_error).
namespace SharingAccountArchive {

// In order: "Outgoing", "contacts.json", "PublicLinks".
const QStringList &accountItems();
inline constexpr qsizetype maximumRecordBytes = 1024;
QString recordPath(const QString &root);

// AppError::invalid "账户标识无效。" unless the id is hyphenated UUID text (either case).
// The id is used as given, never normalised.
void validateIdentityID(const QString &identityID);

void writeTransitionRecord(const QString &identityID, const QString &root);
void removeTransitionRecord(const QString &root);

// Moves the account items from `root` into the account's archive folder; an item already in the
// archive stops the move (AppError::unavailable "已有账户归档，请先恢复它，原文件未被覆盖。").
void archive(const QString &identityID, const QString &root);
// Moves them back, then removes the record; an item already in `root` stops the move
// (AppError::unavailable "本机另有待处理分享，已停止恢复以保留两份数据。"). The emptied
// archive folder stays.
void restore(const QString &identityID, const QString &root);

void beginArchive(const QString &identityID, const QString &root); // record, then archive
void beginRestore(const QString &identityID, const QString &root); // record only
void finishArchive(const QString &root);                           // removes the record

// Settles a record left behind. The installed identity (its user id, exact text) decides the
// direction: the same id finishes towards `root`, none finishes towards the archive, another id
// moves nothing (AppError::invalid "账户切换尚未完成，请先恢复原账户。"). A record over 1,024
// bytes, not JSON or naming no UUID: AppError::invalid
// "账户切换记录损坏，已停止切换以保留文件。", nothing moves, the record stays.
void recoverTransition(const QString &root, const std::optional<QString> &currentUserID);

// Removes AccountArchives/<id> with its content when it exists.
void removeArchive(const QString &identityID, const QString &root);

// AccountArchives/<id>, each level created (0700, no intermediate folders) when missing.
QString archiveDirectory(const QString &identityID, const QString &root);

// AppError::invalid "账户目录含有符号链接，已停止切换以保留文件。" when the item itself (not
// followed) is a symbolic link; nothing there passes.
void checkNoSymlinks(const QString &path);
// An existing item must be a folder (else AppError::invalid
// "账户归档位置被其他文件占用，原内容已保留。"); a missing one is created.
void ensureDirectory(const QString &path);

} // namespace SharingAccountArchive

} // namespace wm
