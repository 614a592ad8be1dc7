/*
 * Exports a received clip's stored payload into a new private folder under the exports root, with
 * one numbered subfolder per item. It records each written path and what each item offers a share
 * target. make reads and checks the payload, then prepares the root, then creates folders and
 * files. Once m_directory is set, the snapshot's destructor removes the folder, whether the last
 * shared pointer goes away normally or while an exception unwinds out of make.
 */
#include "preview/clippreviewsnapshot.h"

#include "cache/cachefiledisk.h"
#include "core/apperror.h"
#include "core/clipboardwriteerror.h"
#include "core/cryptoenvelope.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "platform/appfolders.h"
#include "vault/vaultdisk.h"

#include <QDir>
#include <QUuid>

#include <sys/stat.h>

namespace wm {

namespace {

const char cleanedUp[] = "这条历史的文件已清理，请重新接收。";

ClipShareItem sharingItem(const ClipboardItem &item, const QString &path)
{
    switch (item.kind) {
    case ClipboardKind::Text:
        // A text item's bytes are taken as UTF-8 and shared as text, not as the file written for
        // it.
        return {ClipShareItem::Kind::text, QString::fromUtf8(item.data), {}};
    case ClipboardKind::Link: {
        const QString text = QString::fromUtf8(item.data);
        // StrictMode makes a malformed address invalid instead of repairing it, so it is shared as
        // text.
        const QUrl url(text, QUrl::StrictMode);
        // Only an absolute address goes out as a link; anything else stays the text it is.
        if (url.isValid() && !url.isRelative())
            return {ClipShareItem::Kind::url, {}, url};
        return {ClipShareItem::Kind::text, text, {}};
    }
    case ClipboardKind::Image:
    case ClipboardKind::File:
        break;
    }
    // Images and files are shared as the file written for them.
    return {ClipShareItem::Kind::file, {}, QUrl::fromLocalFile(path)};
}

void makePrivateFolder(const QString &path)
{
    // mkdir fails on an existing path, so each folder made here is new; mode 0700 can only be
    // narrowed by the umask.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw VaultDisk::posixError();
}

} // namespace

ClipPreviewSnapshot::~ClipPreviewSnapshot()
{
    VaultDisk::removeItemIgnoringErrors(m_directory);
}

QString ClipPreviewSnapshot::defaultExportsRoot()
{
    const QString temporary = platform::privateTemporaryDirectory();
    // An empty result passes through; make rejects it with its own error.
    return temporary.isEmpty() ? QString() : temporary + QStringLiteral("/WrenmantleExports");
}

ClipboardPayload ClipPreviewSnapshot::loadStoredPayload(const ReceivedClip &clip,
                                                        const QString &storageDirectory)
{
    const QString idText = json::uuidText(clip.id);
    // Both sides go through cleanPath, so a payloadURL passes only when it resolves to this very
    // file.
    const QString expected = QDir::cleanPath(storageDirectory + QStringLiteral("/Received/") +
                                             idText + QStringLiteral("/payload.json"));
    if (!clip.payloadURL.isLocalFile() ||
        QDir::cleanPath(clip.payloadURL.toLocalFile()) != expected)
        throw AppError::unavailable(cleanedUp);
    // The read uses the path components, not the URL. A missing file gives no bytes and is
    // reported like a mismatched URL.
    const std::optional<QByteArray> bytes = CacheFileDisk::readSmallFile(
        storageDirectory,
        {QByteArrayLiteral("Received"), idText.toLatin1(), QByteArrayLiteral("payload.json")},
        CryptoEnvelope::maximumPacketSize);
    if (!bytes)
        throw AppError::unavailable(cleanedUp);
    ClipboardPayload payload = ClipboardPayload::fromJsonBytes(*bytes);
    // A payload whose own id differs from the entry's is rejected before validation.
    if (payload.id != clip.id)
        throw ClipboardWriteError::emptyPayload();
    payload.validate();
    return payload;
}

std::shared_ptr<ClipPreviewSnapshot> ClipPreviewSnapshot::make(const ReceivedClip &clip,
                                                               const QString &storageDirectory,
                                                               const QString &exportsRoot)
{
    const ClipboardPayload payload = loadStoredPayload(clip, storageDirectory);
    // The root is checked after the payload, so an entry whose file was cleaned up reports that
    // first.
    if (exportsRoot.isEmpty())
        throw AppError::invalid("收藏目录不可用。");
    VaultDisk::prepareDirectory(exportsRoot);

    // A fresh UUID folder keeps concurrent exports apart.
    const QString directory = exportsRoot + QLatin1Char('/') + json::uuidText(QUuid::createUuid());
    makePrivateFolder(directory);
    std::shared_ptr<ClipPreviewSnapshot> snapshot(new ClipPreviewSnapshot);
    snapshot->m_directory = directory; // from here on, a failure removes the folder
    for (qsizetype index = 0; index < payload.items.size(); ++index) {
        const ClipboardItem &item = payload.items[index];
        const QString folder = directory + QLatin1Char('/') + QString::number(index);
        makePrivateFolder(folder);
        const bool textual = item.kind == ClipboardKind::Text || item.kind == ClipboardKind::Link;
        // For example, item 2 becomes "<dir>/2/Wrenmantle-3.txt". File names are used as given;
        // each item has its own folder, so equal names cannot clash.
        const QString name =
            textual ? QStringLiteral("Wrenmantle-%1.txt").arg(index + 1) : item.name;
        const QString path = folder + QLatin1Char('/') + name;
        // Written atomically with mode 0600. A throw here leaves the snapshot to remove everything
        // written so far.
        fileio::writeAtomically(path, item.data, 0600);
        snapshot->m_paths.append(path);
        snapshot->m_sharingItems.append(sharingItem(item, path));
    }
    return snapshot;
}

} // namespace wm
