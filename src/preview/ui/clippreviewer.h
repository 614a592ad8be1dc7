#pragma once

#include "core/receivedclip.h"
#include "platform/sharemenu.h"
#include "preview/clippreviewfileowner.h"
#include "settings/colorscheme.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace wm {

class ClipPreviewWindow;
class ClipExternalOpenStore;
class DesktopApplications;
class DesktopOpener;

// The one entry point that previews, marks up and exports history entries and files. At most
// one preview window is current; a new presentation replaces it. Failures of an entry's actions
// go to `reportError` as one sentence; a failed markup started from a window is an alert.
class ClipPreviewer : public QObject {
    Q_OBJECT
public:
    // Asks where to save a copy (`suggestedName` preset); `done` gets the chosen path, or an
    // empty text when the user cancelled.
    using ChooseDestination = std::function<void(QWidget *parent, const QString &suggestedName,
                                                 std::function<void(const QString &)> done)>;

    struct Environment {
        QString storageDirectory;                         // the receiver model's
        std::function<void(const QString &)> reportError; // the receiver model's error
        // The annotation editor: it owns `temporaryDirectory` from then on.
        std::function<void(const QString &image, const QString &temporaryDirectory)> openEditor;
        DesktopOpener *opener = nullptr;                 // default application
        std::function<void(const QString &path)> reveal; // shows a file in the file manager
        // The panel's scheme for a parent window (the "appearance" setting, else the parent's).
        std::function<ColorScheme(QWidget *parent)> colorScheme;
        QString workingRoot; // working copies (ClipActionFile::temporaryRoot())
        QString exportsRoot; // snapshots (ClipPreviewSnapshot::defaultExportsRoot())
        ChooseDestination chooseDestination; // default: a save dialog
        // "打开方式": both or none (then the button does nothing).
        DesktopApplications *applications = nullptr;
        ClipExternalOpenStore *externalOpen = nullptr;
        // "分享": the application's share menu; none: the button does nothing.
        platform::ShareMenuOpener shareMenu;
    };

    explicit ClipPreviewer(Environment environment, QObject *parent = nullptr);
    ~ClipPreviewer() override;

    // Shows the existing local files among `urls`; with none, runs onDismiss at once.
    void present(const QList<QUrl> &urls, std::function<void()> onDismiss);
    void present(const ReceivedClip &clip);
    bool canEdit(const ReceivedClip &clip) const;
    void edit(const ReceivedClip &clip);
    // "导出并打开…": the first item saved where the user chooses, outside the history cache,
    // then opened with its default application (programs and desktop entries are only shown in
    // the file manager).
    void exportAndOpen(const ReceivedClip &clip);

    ClipPreviewWindow *preview() const;
    const std::optional<QUuid> &presentationID() const { return m_presentationID; }

    // The save dialog titled "导出并打开…" with the button "保存并打开".
    static void chooseWithDialog(QWidget *parent, const QString &suggestedName,
                                 std::function<void(const QString &)> done);

private:
    void show(const QList<QString> &paths, std::function<void()> release);
    void previewDidDismiss(const QUuid &id);
    // Copies the image within the markup limit off the GUI thread and opens the copy in the
    // editor; `owner` is kept until the copy exists. Failures go to `failed`.
    QCoro::Task<> openEditor(QString image, std::shared_ptr<void> owner,
                             std::function<void(const QString &)> failed);
    void finishExport(const QString &source, const QString &chosen);

    Environment m_env;
    QPointer<ClipPreviewWindow> m_preview;
    std::optional<QUuid> m_presentationID;
};

} // namespace wm
