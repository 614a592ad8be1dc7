#pragma once

#include "core/clipboardpayload.h"
#include "core/receivedclip.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

namespace wm {

// What one item of a clip offers to a share target: a text, a web address or a file.
struct ClipShareItem {
    enum class Kind { text, url, file };
    Kind kind = Kind::text;
    QString text; // text
    QUrl url;     // url, or the file's URL

    bool operator==(const ClipShareItem &) const = default;
};

// A temporary export of one history entry as files: "<exports root>/<UUID>/<i>/<name>", one
// folder per item (folders 0700, files 0600). Texts and links are written as
// "Wrenmantle-<i+1>.txt", images and files under their own names. The folder is removed when
// the last holder releases the snapshot.
class ClipPreviewSnapshot {
public:
    ~ClipPreviewSnapshot();
    ClipPreviewSnapshot(const ClipPreviewSnapshot &) = delete;
    ClipPreviewSnapshot &operator=(const ClipPreviewSnapshot &) = delete;

    const QString &directory() const { return m_directory; }
    const QList<QString> &paths() const { return m_paths; }
    const QList<ClipShareItem> &sharingItems() const { return m_sharingItems; }

    // "WrenmantleExports" in platform::privateTemporaryDirectory() (empty when that folder
    // cannot be made safe), where cache maintenance sweeps leftovers.
    static QString defaultExportsRoot();

    // Reads and checks the stored payload, then writes every item. Throws what the read throws,
    // AppError "收藏目录不可用。" when the exports root is no real folder, or the file system's
    // error; after a failure nothing of this snapshot is left.
    static std::shared_ptr<ClipPreviewSnapshot>
    make(const ReceivedClip &clip, const QString &storageDirectory,
         const QString &exportsRoot = defaultExportsRoot());

    // The entry's stored payload, read only at "<storage>/Received/<UPPER id>/payload.json"
    // (the entry's payloadURL must name exactly that file: else AppError
    // "这条历史的文件已清理，请重新接收。", also when it is missing or behind a link), within
    // 16 MiB, without following links; a payload of another id throws
    // ClipboardWriteError::emptyPayload; then validate().
    static ClipboardPayload loadStoredPayload(const ReceivedClip &clip,
                                              const QString &storageDirectory);

private:
    ClipPreviewSnapshot() = default;

    QString m_directory;
    QList<QString> m_paths;
    QList<ClipShareItem> m_sharingItems;
};

} // namespace wm
