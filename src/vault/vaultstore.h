#pragma once

#include "core/async.h"
#include "core/clipboardpayload.h"
#include "vault/vaultcancellation.h"
#include "vault/vaultentry.h"
#include "vault/vaultfilenode.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <optional>

namespace wm {

struct VaultArchiveEntry;

// The one object through which the application reads and changes the vault. It publishes the
// entries of the index file and the state of the running operation, and runs every change as
// one background operation at a time. Lives on the main thread.
class VaultStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy WRITE setIsBusy NOTIFY isBusyChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)

public:
    using ProgressCallback = std::function<void(double)>;
    using UsedNames = QSet<QString>;                       // name keys taken in one folder
    using ChildrenIndex = QHash<QUuid, QList<VaultEntry>>; // null QUuid: the top level

    // Prepares the folder, loads the index and removes leftovers; a failure is published in
    // error() and leaves the store unreadable.
    explicit VaultStore(QString directory, QObject *parent = nullptr);
    // The same, here or on a worker thread. Opened on a worker, the store is busy (its status
    // says it is reading) until the entries are published; operations are refused meanwhile.
    enum class Opening { Here, InBackground };
    VaultStore(QString directory, Opening opening, QObject *parent = nullptr);

    // "Vault" inside the application folder: the folder of the process-wide store.
    static QString defaultDirectory();

    const QList<VaultEntry> &entries() const { return m_entries; }
    void setEntries(QList<VaultEntry> entries);
    bool isBusy() const { return m_isBusy; }
    void setIsBusy(bool busy);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    const QString &status() const { return m_status; }
    void setStatus(QString status);
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);

    const QString &directory() const { return m_directory; }
    QUuid operationID() const { return m_operationID; }
    bool readable() const { return m_readable; }

    // Entries directly inside a folder (absent: the top level), in display order.
    QList<VaultEntry> children(std::optional<QUuid> folder) const;
    // Reads the index file again (nothing while an operation runs).
    void reload();
    // Callable from any thread: sets progress on the main thread while that operation runs.
    void publishProgress(double fraction, QUuid operationID);
    // Asks the running operation to stop at its next cancellation check.
    void cancelOperation();

    // The operation runner. `work` runs on the thread pool with a progress callback and returns
    // the result; the entries it wrote to the index file are published when it ends.
    template <typename Result, typename Work>
    QCoro::Task<Result> perform(QString status, Work work);

    // Saving (files and folders, one URL, a text, clipboard contents).
    QCoro::Task<QList<VaultEntry>> save(QList<VaultImport> imports, std::optional<QUuid> into);
    QCoro::Task<VaultEntry> save(QUrl url, std::optional<QString> suggestedName,
                                 std::optional<QString> typeIdentifier, std::optional<QUuid> into);
    QCoro::Task<VaultEntry> save(QUrl url, std::optional<QUuid> into);
    QCoro::Task<VaultEntry> saveText(QString text, QString name, std::optional<QUuid> into);
    QCoro::Task<QList<VaultEntry>> saveClipboard(ClipboardPayload payload,
                                                 std::optional<QUuid> into);

    // Folder operations.
    QCoro::Task<VaultEntry> createFolder(QString name, std::optional<QUuid> parent);
    QCoro::Task<void> rename(QUuid id, QString name);
    QCoro::Task<void> move(QSet<QUuid> ids, std::optional<QUuid> target);
    QCoro::Task<void> deleteEntries(QSet<QUuid> ids);

    // Export copies: a plain copy of one item, or a stored ZIP of several items or a folder,
    // in a UUID-named folder under "Exports". Returns the file's path.
    QCoro::Task<QString> exportCopy(QSet<QUuid> ids);
    void removeExport(const QString &path);

    // The index file.
    static void prepareLayout(const QString &directory);
    // `fileExists` (optional) tells whether there was an index file at all.
    static QList<VaultEntry> loadIndex(const QString &directory, bool *fileExists = nullptr);
    static void validateIndex(const QList<VaultEntry> &entries);
    // The same for entries of which only those at `changed` may break the rules: the others
    // passed validateIndex before, or are fewer by whole folders with everything below them.
    static void validateChanges(const QList<VaultEntry> &entries, const QList<qsizetype> &changed);
    static QByteArray encodeIndex(const QList<VaultEntry> &entries);
    static QList<VaultEntry> decodeIndex(const QByteArray &bytes);
    // Validates (all the entries, or with `changed` only as validateChanges does) and writes.
    static void writeIndex(const QList<VaultEntry> &entries, const QString &directory,
                           const std::optional<QList<qsizetype>> &changed = std::nullopt);
    static void removeLeftovers(const QList<VaultEntry> &entries, const QString &directory);
    // The second half of the clean-up: UUID-named items of "Staging" only.
    static void removeStagingLeftovers(const QString &directory);
    // Temporary files of an index write cut short (".wm-write-*" in the vault folder): only
    // regular files of this user, never a link.
    static void removeWriteLeftovers(const QString &directory);
    // With no index file, nothing says which objects are saved items: the UUID-named items of
    // "Objects" move to a new "Recovered-<time>" folder of the vault, which the application never
    // deletes, before anything writes a fresh index. Returns that folder's name and the number
    // of items moved (no folder and 0 when there was nothing to move).
    struct Recovery {
        QString folderName;
        int count = 0;
    };
    static Recovery moveUnlistedObjectsAside(const QString &directory, const QDateTime &now);
    // `toChecked`: `to` passed a validation, so only what `adding` brings is checked.
    static void commitIndex(const QList<VaultEntry> &adding, const QList<VaultEntry> &to,
                            const QString &staging, const QString &directory,
                            bool toChecked = false);

    // Names, selections and orders.
    static QString nameKey(const QString &name);
    static QString uniqueName(const QString &proposed, UsedNames &used);
    static QString uniqueName(const QString &proposed, std::optional<QUuid> parent,
                              const QList<VaultEntry> &entries);
    static void requireFolder(std::optional<QUuid> folder, const QList<VaultEntry> &entries);
    static VaultKind kind(const QString &typeIdentifier);
    static QList<VaultEntry> topLevelEntries(const QSet<QUuid> &selection,
                                             const QList<VaultEntry> &entries);
    static QSet<QUuid> subtree(const QSet<QUuid> &ids, const QList<VaultEntry> &entries);
    static QHash<QUuid, qsizetype> positionsByID(const QList<VaultEntry> &entries);
    static ChildrenIndex childrenByParent(const QList<VaultEntry> &entries);
    static void sortForDisplay(QList<VaultEntry> &entries);
    static void sortForExport(QList<VaultEntry> &entries);

    // The detached work of an export and its helpers.
    static QString makeExportCopy(const QSet<QUuid> &ids, const QList<VaultEntry> &entries,
                                  const QString &directory, const ProgressCallback &progress);
    static VaultFileNode objectNode(const VaultEntry &entry, const QString &directory);
    static void collectArchiveEntries(const VaultEntry &entry, const QStringList &components,
                                      QList<VaultArchiveEntry> &into, const QString &directory,
                                      const ChildrenIndex &children);

    static QString objectPath(const QString &directory, const QUuid &id);

    // Keeps what writeIndex writes on the current thread while it lives (the last write wins),
    // so that the store publishes the entries an operation wrote without reading them back.
    class WrittenIndex {
    public:
        WrittenIndex();
        ~WrittenIndex();
        WrittenIndex(const WrittenIndex &) = delete;
        WrittenIndex &operator=(const WrittenIndex &) = delete;

        std::optional<QList<VaultEntry>> entries;

    private:
        WrittenIndex *m_previous;
    };

Q_SIGNALS:
    void entriesChanged();
    void isBusyChanged();
    void progressChanged();
    void statusChanged();
    void errorChanged();

private:
    // What opening the folder gave: the entries once the index was read, the sentence of a
    // recovery, and the failure that ended it.
    struct Opened {
        std::optional<QList<VaultEntry>> entries;
        std::optional<QString> status;
        std::exception_ptr error;
    };
    // Prepares the folder, loads the index and removes leftovers; runs on any thread.
    static Opened open(const QString &directory);
    void adoptOpened(Opened opened);
    QCoro::Task<> openInBackground();

    // Refusals and the published start of an operation; returns its cancellation flag.
    VaultCancellation::Flag beginOperation(const QString &status);
    // Publishes the end and the entries the operation wrote, if it wrote any; returns the error
    // to throw (none on success).
    std::exception_ptr finishOperation(std::exception_ptr workError,
                                       std::optional<QList<VaultEntry>> written);
    ProgressCallback progressCallback();

    QList<VaultEntry> m_entries;
    bool m_isBusy = false;
    double m_progress = 0;
    QString m_status;
    std::optional<QString> m_error;
    QString m_directory;
    QUuid m_operationID;
    bool m_readable = false;
    // Whether m_entries are what a load or a write validated (not set from outside): an
    // operation then checks only what it changes.
    bool m_entriesChecked = false;
    std::optional<VaultCancellation::Flag> m_cancel;
};

template <typename Result, typename Work>
QCoro::Task<Result> VaultStore::perform(QString status, Work work)
{
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
        std::optional<QList<VaultEntry>> written;
    };
    VaultCancellation::Flag flag = beginOperation(status);
    ProgressCallback progress = progressCallback();
    // Named locals rather than temporaries inside the co_await expression: GCC 12 destroys
    // some such temporaries twice.
    auto job = [work = std::move(work), progress, flag]() mutable -> Outcome {
        VaultCancellation::Scope scope(flag);
        WrittenIndex written;
        try {
            std::optional<Result> value = work(progress);
            return Outcome{std::move(value), {}, std::move(written.entries)};
        } catch (...) {
            return Outcome{std::nullopt, std::current_exception(), std::move(written.entries)};
        }
    };
    QCoro::Task<Outcome> running = runInBackground(std::move(job));
    Outcome outcome = co_await std::move(running);
    if (std::exception_ptr failure = finishOperation(outcome.error, std::move(outcome.written)))
        std::rethrow_exception(failure);
    co_return std::move(*outcome.value);
}

} // namespace wm
