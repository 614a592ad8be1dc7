#pragma once

#include "core/apperror.h"
#include "receiver/historycommands.h"
#include "receiver/receivermodel.h"
#include "support/receivermodeltestaccess.h"

#include <QList>
#include <QStringList>

namespace wm::test {

// History commands played on the model's published state, with a log of what was asked.
class FakeHistoryCommands : public HistoryCommands {
public:
    explicit FakeHistoryCommands(ReceiverModel &model) : m_model(model) {}

    void copy(const ReceivedClip &clip) override
    {
        log << QStringLiteral("copy ") + clip.title;
        // Marks the clip as the copied one, as the copy label reads it.
        ReceiverModelTestAccess(m_model).setCopiedID(clip.id);
    }
    void toggleSaved(const ReceivedClip &clip) override
    {
        log << QStringLiteral("toggleSaved ") + clip.title;
        QSet<QUuid> saved = m_model.savedIDs();
        // remove returns false when the id was not saved, so the id is inserted; a saved id is
        // dropped. Calling it twice restores the set.
        if (!saved.remove(clip.id))
            saved.insert(clip.id);
        ReceiverModelTestAccess(m_model).setSavedIDs(saved);
    }
    void deleteClips(const QSet<QUuid> &ids) override
    {
        // Deletions go to `deleted`, not to `log`; the signal follows the new clip list, so
        // listeners see the clips already gone.
        deleted.append(ids);
        QList<ReceivedClip> kept;
        for (const ReceivedClip &clip : m_model.clips()) {
            if (!ids.contains(clip.id))
                kept.append(clip);
        }
        ReceiverModelTestAccess(m_model).setClips(kept);
        Q_EMIT m_model.clipsDeleted(ids);
    }
    void clearPendingClipboardFiles() override
    {
        log << QStringLiteral("clearPendingClipboardFiles");
        ReceiverModelTestAccess(m_model).setPendingClipboardFiles({});
    }
    void showInFileManager(const ReceivedClip &clip) override
    {
        log << QStringLiteral("reveal ") + clip.title;
    }

    QStringList log;
    QList<QSet<QUuid>> deleted;

private:
    ReceiverModel &m_model;
};

class FakeClipPreviewActions : public ClipPreviewActions {
public:
    void present(const ReceivedClip &clip) override
    {
        log << QStringLiteral("present ") + clip.title;
    }
    // Editable only for ids the test puts in `editable`.
    bool canEdit(const ReceivedClip &clip) const override { return editable.contains(clip.id); }
    void editImage(const ReceivedClip &clip) override
    {
        log << QStringLiteral("edit ") + clip.title;
    }
    void exportAndOpen(const ReceivedClip &clip) override
    {
        log << QStringLiteral("export ") + clip.title;
    }
    void share(const ReceivedClip &clip, QObject *anchor) override
    {
        log << QStringLiteral("share ") + clip.title;
        lastShareAnchor = anchor;
    }
    using ClipPreviewActions::share;

    QSet<QUuid> editable;
    QStringList log;
    QObject *lastShareAnchor = nullptr;
};

class FakeCloudHistoryState : public CloudHistoryState {
    Q_OBJECT
public:
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool on)
    {
        m_enabled = on;
        // Emits even when the value is unchanged.
        Q_EMIT enabledChanged();
    }

private:
    bool m_enabled = false;
};

// A vault whose save answers what the test put into `nextResult`, after the test lets it go.
class FakeClipboardFileImporter : public ClipboardFileImporter {
    Q_OBJECT
public:
    bool isBusy() const override { return m_busy; }
    // Fixed values, so a busy importer shows the same progress and status in every test.
    double progress() const override { return 0.4; }
    QString status() const override { return QStringLiteral("Copying 2 of 5"); }
    void setBusy(bool busy)
    {
        m_busy = busy;
        Q_EMIT stateChanged();
    }
    // The files are recorded before the failure check, so a failed save still shows in `saved`;
    // otherwise the task yields the file count.
    QCoro::Task<int> save(QList<ClipboardFileCandidate> files) override
    {
        saved.append(files);
        if (failure)
            throw AppError::invalid(*failure);
        co_return static_cast<int>(files.size());
    }

    std::optional<QString> failure;
    QList<QList<ClipboardFileCandidate>> saved;

private:
    bool m_busy = false;
};

} // namespace wm::test
