#pragma once

#include "desktop/shelf/scratchnote.h"
#include "vault/vaultentry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QMimeData;
class QTimer;

namespace wm {

class VaultStore;

// What a drop onto the shelf carries: every "text/uri-list" entry is one file item, in order;
// "text/plain" is the text item.
struct ShelfDrop {
    QList<QUrl> files;
    std::optional<QString> text;

    static ShelfDrop fromMimeData(const QMimeData &mime);
    bool isUsable() const { return !files.isEmpty() || text.has_value(); }
};

// The state behind the quick shelf: the scratch note being edited (written 350 ms after the
// last edit, at once on `flushNote`), files saved into the top level of the vault, the note
// stored in the vault as a text item, dropped text appended to the note, and previews of vault
// items. Every outcome is one sentence in `notice`, which nothing clears. One per process;
// lives on the main thread.
class QuickShelfModel : public QObject {
    Q_OBJECT
public:
    // Shows local files in the preview window and runs `onDismiss` when it goes away (at once
    // when there is nothing to show).
    using PreviewFiles =
        std::function<void(const QList<QUrl> &urls, std::function<void()> onDismiss)>;

    struct Environment {
        ScratchNote disk;
        VaultStore *vault = nullptr; // required
        PreviewFiles preview;        // required
        std::chrono::milliseconds saveDelay{350};
    };

    // Reads the note once; a failure leaves the note unreadable (and unwritten) for the run.
    explicit QuickShelfModel(Environment environment, QObject *parent = nullptr);
    ~QuickShelfModel() override;

    const QString &note() const { return m_note; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool busy() const { return m_busy; }
    bool isSaved() const { return m_isSaved; }
    bool readable() const { return m_readable; }
    VaultStore &vault() const { return *m_env.vault; }
    const ScratchNote &disk() const { return m_env.disk; }

    // Every change of the note from the editor: the whole new text. Refused with the limit
    // notice above ScratchNote::maximumBytes; ignored while the note is not readable.
    void updateNote(const QString &text);
    // One delayed write, `saveDelay` after the last call; a new call replaces the waiting one.
    void scheduleSave();
    // Writes the note now (a waiting delayed write still runs later).
    void flushNote();

    // The vault operations; each refuses silently while another one runs.
    void saveNoteToVault();
    void importFiles(const QList<QUrl> &urls);
    void preview(const VaultEntry &entry);
    // A drop: its files (at most 20, each a local file) go to the vault; without files, its
    // text is appended to the note. False when the drop is refused.
    bool importDroppedItems(const ShelfDrop &drop);
    void appendDroppedText(const QString &text);

    // The five newest entries at the top level of the vault, folders included, newest first;
    // equal dates keep the store's order.
    static QList<VaultEntry> recentFavourites(const QList<VaultEntry> &entries);

Q_SIGNALS:
    void noteChanged();
    void noticeChanged();
    void busyChanged();
    void isSavedChanged();
    void readableChanged();

private:
    void setNote(const QString &note);
    void setNotice(const QString &notice);
    void setBusy(bool busy);
    void setIsSaved(bool saved);
    // Runs a vault operation's coroutine to its end; `busy` is already set.
    void run(QCoro::Task<> task);
    QCoro::Task<> storeNote(QString text);
    QCoro::Task<> storeFiles(QList<QUrl> urls);
    QCoro::Task<> exportForPreview(VaultEntry entry);

    Environment m_env;
    QString m_note;
    std::optional<QString> m_notice;
    bool m_busy = false;
    bool m_isSaved = true;
    bool m_readable = false;
    QTimer *m_pendingSave = nullptr;
};

} // namespace wm
