#pragma once

#include "preview/clipopenwith.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <QMenu>

namespace wm {

class ClipExternalOpenStore;
class ClipPreviewWindow;
class DesktopApplications;

// The preview window's "打开方式": a menu under its button with the applications for the
// current file (default first) and "选择其他 App…" (a chooser of every shown application). The
// chosen application gets a receipted copy from the external-open store, never the previewed
// file; once it has started, the preview closes. Failures are alerts; a copy that is not handed
// over is discarded.
class ClipOpenWithMenu : public QObject {
    Q_OBJECT
public:
    ClipOpenWithMenu(ClipPreviewWindow *window, DesktopApplications &applications,
                     ClipExternalOpenStore &store);

    // Builds and pops up the menu (nothing while busy or dismissed).
    void popUp();
    QMenu *menu() const { return m_menu; }
    // The chooser's list, title "选择其他 App…", button "打开".
    void chooseApplication();
    void openCurrent(const QString &applicationID);

private:
    QCoro::Task<> open(QString applicationID);

    QPointer<ClipPreviewWindow> m_window;
    DesktopApplications &m_applications;
    ClipExternalOpenStore &m_store;
    QPointer<QMenu> m_menu;
};

} // namespace wm
