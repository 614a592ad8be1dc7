#pragma once

#include "core/clipboardcapture.h"
#include "core/receivedclip.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

namespace wm {

// The history commands the main window runs on the receiver model. None of them returns a
// value; failures end as a text in the model's `error`.
class HistoryCommands {
public:
    virtual ~HistoryCommands() = default;

    // Puts the entry's stored content back on the clipboard.
    virtual void copy(const ReceivedClip &clip) = 0;
    // Adds the entry to the favourites or removes it.
    virtual void toggleSaved(const ReceivedClip &clip) = 0;
    // Deletes entries from the history (and records the deletion for iCloud when in use).
    virtual void deleteClips(const QSet<QUuid> &ids) = 0;
    // Empties the list of files waiting on the clipboard; touches no file.
    virtual void clearPendingClipboardFiles() = 0;
    // Shows the entry's stored file in the file manager.
    virtual void showInFileManager(const ReceivedClip &clip) = 0;
};

// The clip preview services: the floating preview window, the image editor, export and
// sharing. Failures go to the receiver model's `error`.
class ClipPreviewActions {
public:
    virtual ~ClipPreviewActions() = default;

    virtual void present(const ReceivedClip &clip) = 0;
    // True when the entry has a preview file that passes the editable-image check.
    virtual bool canEdit(const ReceivedClip &clip) const = 0;
    virtual void editImage(const ReceivedClip &clip) = 0;
    virtual void exportAndOpen(const ReceivedClip &clip) = 0;
    // The share menu for the entry under `anchor` (its share button; none: at the pointer).
    virtual void share(const ReceivedClip &clip, QObject *anchor) = 0;
    void share(const ReceivedClip &clip) { share(clip, nullptr); }
};

// The vault as the clipboard import sees it: one save of the copied files at its top level,
// and its published progress while any operation runs.
class ClipboardFileImporter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClipboardFileImporter() override = default;

    virtual bool isBusy() const = 0;
    virtual double progress() const = 0; // 0 to 1
    virtual QString status() const = 0;
    // Saves the files and folders at the vault's top level; returns how many entries were made.
    // Throws AppError with the vault's sentence.
    virtual QCoro::Task<int> save(QList<ClipboardFileCandidate> files) = 0;

Q_SIGNALS:
    // After isBusy, progress or status changed.
    void stateChanged();
};

// Whether iCloud history sync is switched on; it words the deletion texts.
class CloudHistoryState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CloudHistoryState() override = default;
    virtual bool enabled() const = 0;

Q_SIGNALS:
    void enabledChanged();
};

} // namespace wm
