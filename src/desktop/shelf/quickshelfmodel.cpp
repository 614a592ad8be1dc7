/*
 * Keeps the scratch note and runs the shelf's vault operations. Edits arrive through updateNote,
 * which checks the UTF-8 size, stores the text and restarts a single-shot timer whose timeout
 * writes the note through ScratchNote; flushNote writes at once. Each vault operation sets busy
 * and hands a coroutine to run, and the coroutine reports the outcome in the notice and clears
 * busy after success and failure alike. m_readable is set only when the constructor's load
 * succeeds, and it gates every note edit and write.
 */
#include "desktop/shelf/quickshelfmodel.h"

#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "vault/vaultlimits.h"
#include "vault/vaultstore.h"

#include <QMimeData>
#include <QTimer>
#include <algorithm>

namespace wm {

namespace {

QString limitNotice()
{
    return tr8("便笺最多保存 1 MB 文字。");
}

QString countNotice(qsizetype count)
{
    // Fills the count into the translated sentence's first placeholder.
    return LocalizedText("已保存 {{0}} 项", {QString::number(count)}).resolved();
}

QList<VaultImport> importsOf(const QList<QUrl> &urls)
{
    QList<VaultImport> imports;
    imports.reserve(urls.size());
    // One import per URL, in order, with both optional fields left empty.
    for (const QUrl &url : urls)
        imports.append(VaultImport{url, std::nullopt, std::nullopt});
    return imports;
}

} // namespace

ShelfDrop ShelfDrop::fromMimeData(const QMimeData &mime)
{
    // Files and text are read independently; a drag can carry both, and importDroppedItems decides
    // which one is used.
    ShelfDrop drop;
    if (mime.hasUrls())
        drop.files = mime.urls();
    if (mime.hasFormat(QStringLiteral("text/plain")))
        drop.text = mime.text();
    return drop;
}

QuickShelfModel::QuickShelfModel(Environment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{
    try {
        // A throwing load leaves m_readable false for the model's whole life, which turns off
        // editing and saving; the error becomes the notice and the note is marked unsaved, with no
        // signals, as nothing can be connected yet.
        m_note = m_env.disk.load();
        m_readable = true;
    } catch (...) {
        m_notice = errorDescription(std::current_exception());
        m_isSaved = false;
    }
}

QuickShelfModel::~QuickShelfModel() = default;

void QuickShelfModel::setNote(const QString &note)
{
    // Each setter emits only on an actual change, so views can refresh on every signal without
    // looping.
    if (note == m_note)
        return;
    m_note = note;
    Q_EMIT noteChanged();
}

void QuickShelfModel::setNotice(const QString &notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void QuickShelfModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void QuickShelfModel::setIsSaved(bool saved)
{
    if (m_isSaved == saved)
        return;
    m_isSaved = saved;
    Q_EMIT isSavedChanged();
}

void QuickShelfModel::updateNote(const QString &text)
{
    if (!m_readable)
        return;
    // The limit is in UTF-8 bytes, not characters: a CJK character counts as three.
    if (text.toUtf8().size() > ScratchNote::maximumBytes) {
        setNotice(limitNotice());
        // The editor shows the note it asked to change; tell it the note stayed.
        Q_EMIT noteChanged();
        return;
    }
    setNote(text);
    scheduleSave();
}

void QuickShelfModel::scheduleSave()
{
    if (!m_readable)
        return;
    setIsSaved(false);
    // Deleting the waiting timer stops it, so only the newest call's timer fires; e.g. three edits
    // 100 ms apart write once, 350 ms after the third.
    delete m_pendingSave;
    m_pendingSave = new QTimer(this);
    m_pendingSave->setSingleShot(true);
    m_pendingSave->setTimerType(Qt::PreciseTimer);
    QTimer *timer = m_pendingSave;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // The pointer is cleared first, so the next scheduleSave does not delete a timer already
        // queued for deleteLater.
        if (m_pendingSave == timer)
            m_pendingSave = nullptr;
        timer->deleteLater();
        flushNote();
    });
    timer->start(m_env.saveDelay);
}

void QuickShelfModel::flushNote()
{
    if (!m_readable)
        return;
    try {
        // On failure the text stays in memory, unsaved; the next edit schedules another write.
        m_env.disk.save(m_note);
        setIsSaved(true);
    } catch (...) {
        setIsSaved(false);
        setNotice(errorDescription(std::current_exception()));
    }
}

void QuickShelfModel::run(QCoro::Task<> task)
{
    // QCoro drives the task with the model as context; the empty continuation only lets the
    // coroutine finish without anyone awaiting it.
    QCoro::connect(std::move(task), this, [] {});
}

void QuickShelfModel::saveNoteToVault()
{
    if (m_busy || m_note.isEmpty())
        return;
    setBusy(true);
    // The note is passed by value, so edits made while the save runs do not change what is stored.
    run(storeNote(m_note));
}

QCoro::Task<> QuickShelfModel::storeNote(QString text)
{
    // Every stored note is offered to the vault under this same name.
    const QString name = tr8("便笺") + QStringLiteral(".txt");
    try {
        QCoro::Task<VaultEntry> saving = m_env.vault->saveText(std::move(text), name, std::nullopt);
        co_await std::move(saving);
        setNotice(tr8("已保存到收藏"));
    } catch (...) {
        setNotice(errorDescription(std::current_exception()));
    }
    // Reached after success and after any exception, so busy is cleared either way.
    setBusy(false);
}

void QuickShelfModel::importFiles(const QList<QUrl> &urls)
{
    if (m_busy)
        return;
    setBusy(true);
    run(storeFiles(urls));
}

QCoro::Task<> QuickShelfModel::storeFiles(QList<QUrl> urls)
{
    try {
        QCoro::Task<QList<VaultEntry>> saving = m_env.vault->save(importsOf(urls), std::nullopt);
        const QList<VaultEntry> saved = co_await std::move(saving);
        // Counts the entries the vault returned, not the URLs passed in.
        setNotice(countNotice(saved.size()));
    } catch (...) {
        setNotice(errorDescription(std::current_exception()));
    }
    setBusy(false);
}

bool QuickShelfModel::importDroppedItems(const ShelfDrop &drop)
{
    // Files take precedence: a drop with both files and text stores only the files.
    if (!drop.files.isEmpty()) {
        // While busy, as well as above VaultLimits::maximumItems, the drop is refused with the
        // count notice and false.
        if (m_busy || drop.files.size() > VaultLimits::maximumItems) {
            setNotice(tr8("每次最多拖入 20 项。"));
            return false;
        }
        // Each item must name a local file; the first that does not stops the whole drop.
        for (const QUrl &url : drop.files) {
            if (!url.isLocalFile()) {
                setNotice(tr8("无法读取拖入的文件。"));
                // Returns true here: the drop counts as handled though nothing is stored.
                return true;
            }
        }
        setBusy(true);
        run(storeFiles(drop.files));
        return true;
    }
    // Neither files nor text: refused.
    if (!drop.text)
        return false;
    appendDroppedText(*drop.text);
    return true;
}

void QuickShelfModel::appendDroppedText(const QString &text)
{
    const qsizetype noteBytes = m_note.toUtf8().size();
    // The separator's byte counts even when the note is empty and none is added.
    if (!m_readable || noteBytes + text.toUtf8().size() + 1 > ScratchNote::maximumBytes) {
        setNotice(limitNotice());
        return;
    }
    // A newline joins dropped text to existing text; an empty note takes the text as it is.
    const QString separator = m_note.isEmpty() ? QString() : QStringLiteral("\n");
    // updateNote repeats the size check and schedules the save.
    updateNote(m_note + separator + text);
}

void QuickShelfModel::preview(const VaultEntry &entry)
{
    if (m_busy)
        return;
    setBusy(true);
    run(exportForPreview(entry));
}

QCoro::Task<> QuickShelfModel::exportForPreview(VaultEntry entry)
{
    try {
        // Named locals, not braced temporaries, in a coroutine: GCC 12 mishandles those.
        QSet<QUuid> ids;
        ids.insert(entry.id);
        // The export takes a set of ids; this one holds only the previewed entry.
        QCoro::Task<QString> exporting = m_env.vault->exportCopy(std::move(ids));
        const QString copy = co_await std::move(exporting);
        // The cleanup holds the store through a QPointer, so dismissing a preview after the store
        // is gone removes nothing.
        QPointer<VaultStore> vault = m_env.vault;
        std::function<void()> removeCopy = [vault, copy] {
            if (vault)
                vault->removeExport(copy);
        };
        QList<QUrl> urls;
        urls.append(QUrl::fromLocalFile(copy));
        m_env.preview(urls, std::move(removeCopy));
    } catch (...) {
        setNotice(errorDescription(std::current_exception()));
    }
    // Busy is cleared once the preview is handed over, not when it is dismissed.
    setBusy(false);
}

QList<VaultEntry> QuickShelfModel::recentFavourites(const QList<VaultEntry> &entries)
{
    QList<VaultEntry> topLevel;
    for (const VaultEntry &entry : entries) {
        // Entries without a parentID are top level; nested ones are skipped.
        if (!entry.parentID)
            topLevel.append(entry);
    }
    // The stable sort keeps entries with equal createdAt in their input order; e.g. from seven
    // top-level entries, the cut below keeps the newest five.
    std::stable_sort(topLevel.begin(), topLevel.end(),
                     [](const VaultEntry &a, const VaultEntry &b) {
                         return a.createdAt > b.createdAt;
                     });
    if (topLevel.size() > 5)
        topLevel.resize(5);
    return topLevel;
}

} // namespace wm

#include "moc_quickshelfmodel.cpp"
