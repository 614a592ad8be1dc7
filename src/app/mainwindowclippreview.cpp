/*
 * Builds the clip previewer for the main window and forwards the window's preview actions to it.
 * The constructor fills the previewer's environment with callbacks over the neighbours. Errors
 * become the receiver model's error, editing opens the desktop tools' editor, reveal goes to the
 * file manager, and the colour scheme follows the saved appearance preference. With share services
 * the previewer uses their applications, external-open store and menu. Without them it gets its
 * own applications and store, owned here, and share only posts a notice.
 */
#include "app/mainwindowclippreview.h"

#include "app/appneighbours.h"
#include "app/share/applicationshareservices.h"
#include "app/share/clipsharecoordinator.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"
#include "platform/desktopapplications.h"
#include "platform/desktopopener.h"
#include "platform/preferences.h"
#include "preview/clipactionfile.h"
#include "preview/clipexternalopenstore.h"
#include "preview/clippreviewsnapshot.h"
#include "preview/ui/clippreviewer.h"
#include "receiver/receivermodel.h"
#include "receiver/receiverports.h"
#include "settings/systemappearance.h"
#include "ui/viewenvironment.h"

#include <QThreadPool>

namespace wm {

MainWindowClipPreview::MainWindowClipPreview(Neighbours neighbours) : m_n(std::move(neighbours))
{
    const QString working = platform::privateCacheTemporaryDirectory();
    // An empty path means there is no working folder, so nothing is swept.
    if (!working.isEmpty()) {
        // The sweep runs on the global thread pool so start-up does not wait on file work; the
        // current time is captured once, when the task is queued, and entries are aged against it.
        QThreadPool::globalInstance()->start([working, now = QDateTime::currentDateTimeUtc()] {
            ClipActionFile::removeStaleEntries(working, now);
        });
    }

    ClipPreviewer::Environment env;
    ReceiverModel *model = m_n.model;
    env.storageDirectory = model->storageDirectory();
    // The lambdas capture raw pointers and copied shared pointers taken from the neighbours, so
    // the model and the desktop tools must outlive the previewer, while the shared services are
    // kept alive by the copies.
    env.reportError = [model](const QString &sentence) { model->setError(sentence); };
    DesktopToolsService *desktop = m_n.desktop;
    env.openEditor = [desktop](const QString &image, const QString &folder) {
        desktop->openEditor(image, folder);
    };
    env.opener = m_n.opener.get();
    const std::shared_ptr<FileManagerRevealing> fileManager = m_n.fileManager;
    env.reveal = [fileManager](const QString &path) { fileManager->reveal(path); };
    const std::shared_ptr<Preferences> preferences = m_n.preferences;
    SystemAppearance *system = m_n.system;
    // The saved preference wins: "dark" or "light" is taken as is. Any other value, or none,
    // follows the parent widget's scheme, then the desktop's, then light. For example, with the
    // preference unset, no parent and no SystemAppearance, the result is light.
    env.colorScheme = [preferences, system](QWidget *parent) {
        const QString chosen =
            preferences->stringValue(SystemAppearance::preferenceKey()).value_or(QString());
        if (chosen == QLatin1String("dark"))
            return ColorScheme::dark;
        if (chosen == QLatin1String("light"))
            return ColorScheme::light;
        if (parent)
            return ViewEnvironment::colorScheme(parent);
        return system ? system->colorScheme() : ColorScheme::light;
    };
    env.workingRoot = ClipActionFile::temporaryRoot();
    env.exportsRoot = ClipPreviewSnapshot::defaultExportsRoot();
    if (m_n.share) {
        env.applications = &m_n.share->applications();
        env.externalOpen = &m_n.share->externalOpen();
        env.shareMenu = m_n.share->menu();
    } else {
        // The members hold these objects so the raw pointers given to the environment stay valid
        // as long as this object lives.
        m_applications = std::make_unique<GioDesktopApplications>();
        m_externalOpen = std::make_unique<ClipExternalOpenStore>();
        env.applications = m_applications.get();
        env.externalOpen = m_externalOpen.get();
    }
    // Built last, after every environment field is set, because the environment is moved into it.
    m_previewer = std::make_unique<ClipPreviewer>(std::move(env));
}

MainWindowClipPreview::~MainWindowClipPreview() = default;

void MainWindowClipPreview::present(const ReceivedClip &clip)
{
    m_previewer->present(clip);
}

bool MainWindowClipPreview::canEdit(const ReceivedClip &clip) const
{
    return m_previewer->canEdit(clip);
}

void MainWindowClipPreview::editImage(const ReceivedClip &clip)
{
    m_previewer->edit(clip);
}

void MainWindowClipPreview::exportAndOpen(const ReceivedClip &clip)
{
    m_previewer->exportAndOpen(clip);
}

void MainWindowClipPreview::share(const ReceivedClip &clip, QObject *anchor)
{
    // Without share services nothing is shared; the notice is optional and is skipped when unset.
    if (!m_n.share) {
        if (m_n.notice)
            m_n.notice(tr8("分享功能尚未可用。"));
        return;
    }
    // Each share gets a fresh environment, read from the model's storage directory at the time of
    // the call.
    ClipShareCoordinator::Environment environment;
    ReceiverModel *model = m_n.model;
    environment.storageDirectory = model->storageDirectory();
    environment.exportsRoot = ClipPreviewSnapshot::defaultExportsRoot();
    environment.reportError = [model](const QString &sentence) { model->setError(sentence); };
    environment.menu = m_n.share->menu();
    ClipShareCoordinator::share(clip, anchor, environment);
}

} // namespace wm
