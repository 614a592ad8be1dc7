#pragma once

#include "platform/sharemenu.h"
#include "preview/clipactionfile.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace wm {

class ClipPreviewWindow;

// The preview window's "分享": a working copy of the current file (within 1 GiB, made off the
// GUI thread while the window is busy) handed to a share session under the share button. A
// preview dismissed meanwhile gets no menu and the copy is discarded; failures are alerts.
class ClipPreviewShare : public QObject {
    Q_OBJECT
public:
    // Makes the working copy (off the GUI thread): ClipActionFile::makeCopy within 1 GiB unless
    // a test gives another.
    using MakeCopy = std::function<ClipActionFile(const QString &source, const QString &root)>;

    ClipPreviewShare(ClipPreviewWindow *window, platform::ShareMenuOpener menu, QString workingRoot,
                     MakeCopy makeCopy = {});

    // Nothing while busy or dismissed.
    void shareCurrent();

private:
    QCoro::Task<> share();

    QPointer<ClipPreviewWindow> m_window;
    platform::ShareMenuOpener m_menu;
    QString m_workingRoot;
    MakeCopy m_makeCopy;
};

} // namespace wm
